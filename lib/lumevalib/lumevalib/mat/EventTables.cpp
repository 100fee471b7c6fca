/*
 * Keeps events in tables of parallel columns and turns each table into a MATLAB struct. A table is
 * either grown row by row with Append and AppendMarker, or sized by its constructor and then
 * filled by index with the Set methods, which ignore an index out of range. Row i of every column
 * describes the same event, so the columns have to grow together. Text is held as fixed-width rows
 * and put into column order only when the struct is made. The MakeEventStruct overloads write the
 * common fields first and then the table's own; AddEventFamilies applies them to a whole set.
 */
#include "lumevalib/mat/EventTables.h"

namespace {

// A 1 x N row of a one-item-per-row column.
void AddRow16(MatVarList& list, const char* name, const std::vector<std::uint16_t>& column)
{
    AddUInt16Matrix(list, name, column, column.size());
}

void AddRow32(MatVarList& list, const char* name, const std::vector<std::uint32_t>& column)
{
    AddUInt32Matrix(list, name, column, column.size());
}

// A character column as an N x width matrix, reordered into column order on a copy.
void AddRows(MatVarList& list, const char* name, const std::string& rows, std::size_t width)
{
    // The table keeps its own text in row order, which Grow and PutRow depend on, so it can still
    // be filled after a struct was made from it.
    std::string columns = rows;
    TransposeRows(columns, width);
    AddCharMatrix(list, name, columns, width);
}

void AddCommonFields(MatVarList& list, const EventTable& table)
{
    AddRow16(list, "value", table.value);
    // Two values per event with N columns make a 2 x N matrix: start in the first row, end in the
    // second. The pairs already lie in column order, so nothing is transposed.
    AddUInt32Matrix(list, "time", table.time, table.value.size());
    AddRow32(list, "fseek", table.fseek);
}

void Grow(std::string& rows, std::size_t width, const std::string& text)
{
    // The empty row has to exist before PutRow writes into it. With a width of 16, a text of 32
    // characters grows to 48 and the new row has index 48 / 16 - 1 = 2. Empty text still adds a
    // row, which keeps the names in step with the numbers.
    rows.resize(rows.size() + width, '\0');
    PutRow(rows, width, rows.size() / width - 1, text);
}

}  // namespace

// Rows start as zeros, to be filled by SetEvent; time needs two places per event.
EventTable::EventTable(std::size_t rows) : value(rows), time(rows * 2), fseek(rows) {}

void EventTable::AppendMarker(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue)
{
    value.push_back(code);
    // Sample numbers are 32 bits wide in the file, as the marker positions they come from.
    time.push_back(position + 1u);
    // Both times are shifted by one, since MATLAB counts from 1: position 99 with length 5 gives
    // 100 and 105. The unsigned sum wraps, so a negative length still works: -5 gives 95.
    time.push_back(position + static_cast<std::uint32_t>(length) + 1u);
    fseek.push_back(fseekValue);
}

// Unlike AppendMarker, this stores start and end as given, without the shift by one, so the caller
// passes the numbers the file is to hold.
void EventTable::SetEvent(std::size_t i, std::uint16_t code, std::int32_t start, std::int32_t end,
                          std::uint32_t fseekValue)
{
    // All three columns are tested before the first write, so a row is set completely or not at
    // all.
    if (i >= value.size() || 2 * i + 1 >= time.size() || i >= fseek.size()) return;
    value[i] = code;
    time[2 * i] = static_cast<std::uint32_t>(start);
    time[2 * i + 1] = static_cast<std::uint32_t>(end);
    fseek[i] = fseekValue;
}

// The text column is one block of rows * width NULs, so a row never set reads as an empty name.
TransitionTable::TransitionTable(std::size_t rows)
    : EventTable(rows), name(rows * kEventNameWidth, '\0'), typeAsked(rows), timeout(rows), nbEvents(rows),
      stopAttribute(rows), posX(rows), posY(rows)
{
}

void TransitionTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue,
                             const std::string& nameText, std::uint16_t typeAskedValue, std::uint32_t timeoutValue,
                             std::uint16_t nbEventsValue, std::uint16_t stopAttributeValue, std::uint16_t posXValue,
                             std::uint16_t posYValue)
{
    // AppendMarker adds the common part and the lines below add one item to each column of this
    // table. A new column needs its line here too, or its rows no longer match the events.
    AppendMarker(code, position, length, fseekValue);
    Grow(name, kEventNameWidth, nameText);
    typeAsked.push_back(typeAskedValue);
    timeout.push_back(timeoutValue);
    nbEvents.push_back(nbEventsValue);
    stopAttribute.push_back(stopAttributeValue);
    posX.push_back(posXValue);
    posY.push_back(posYValue);
}

// Fills only the columns this table adds; the code, the times and fseek of the same row come from
// SetEvent.
void TransitionTable::SetTransition(std::size_t i, const std::string& nameText, std::uint16_t typeAskedValue,
                                    std::uint32_t timeoutValue, std::uint16_t nbEventsValue,
                                    std::uint16_t stopAttributeValue, std::uint16_t posXValue, std::uint16_t posYValue)
{
    // Tests the numeric columns before anything is written. The name block is not tested: the
    // constructor and Append keep it at the same number of rows.
    if (i >= typeAsked.size() || i >= timeout.size() || i >= nbEvents.size() || i >= stopAttribute.size() ||
        i >= posX.size() || i >= posY.size())
        return;
    PutRow(name, kEventNameWidth, i, nameText);
    typeAsked[i] = typeAskedValue;
    timeout[i] = timeoutValue;
    nbEvents[i] = nbEventsValue;
    stopAttribute[i] = stopAttributeValue;
    posX[i] = posXValue;
    posY[i] = posYValue;
}

DisplayableTable::DisplayableTable(std::size_t rows)
    : EventTable(rows), frameDuration(rows), frameNb(rows), framePlayed(rows), frameFirst(rows), leftRect(rows),
      topRect(rows), rightRect(rows), bottomRect(rows), name(rows * kEventNameWidth, '\0'),
      relativePath(rows * kRelativePathWidth, '\0')
{
}

void DisplayableTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length,
                              std::uint32_t fseekValue, const DisplayableNumbers& numbers, const std::string& nameText,
                              const std::string& pathText)
{
    // As for transitions, each call must add one item to every column, the two text blocks
    // included.
    AppendMarker(code, position, length, fseekValue);
    frameDuration.push_back(numbers.frameDuration);
    frameNb.push_back(numbers.frameNb);
    framePlayed.push_back(numbers.framePlayed);
    frameFirst.push_back(numbers.frameFirst);
    leftRect.push_back(numbers.leftRect);
    topRect.push_back(numbers.topRect);
    rightRect.push_back(numbers.rightRect);
    bottomRect.push_back(numbers.bottomRect);
    Grow(name, kEventNameWidth, nameText);
    Grow(relativePath, kRelativePathWidth, pathText);
}

void DisplayableTable::SetDisplayable(std::size_t i, const DisplayableNumbers& numbers, const std::string& nameText,
                                      const std::string& pathText)
{
    // One loop can test the eight columns because they share one vector type; a column of another
    // type would need a test of its own. The return leaves the whole method, before any column is
    // changed.
    for (const auto* column : {&frameDuration, &frameNb, &framePlayed, &frameFirst, &leftRect, &topRect, &rightRect,
                               &bottomRect})
        if (i >= column->size()) return;
    frameDuration[i] = numbers.frameDuration;
    frameNb[i] = numbers.frameNb;
    framePlayed[i] = numbers.framePlayed;
    frameFirst[i] = numbers.frameFirst;
    leftRect[i] = numbers.leftRect;
    topRect[i] = numbers.topRect;
    rightRect[i] = numbers.rightRect;
    bottomRect[i] = numbers.bottomRect;
    PutRow(name, kEventNameWidth, i, nameText);
    PutRow(relativePath, kRelativePathWidth, i, pathText);
}

SequenceTable::SequenceTable(std::size_t rows) : EventTable(rows), index(rows), name(rows * kEventNameWidth, '\0') {}

void SequenceTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue,
                           std::uint16_t indexValue, const std::string& nameText)
{
    AppendMarker(code, position, length, fseekValue);
    index.push_back(indexValue);
    Grow(name, kEventNameWidth, nameText);
}

void SequenceTable::SetSequence(std::size_t i, std::uint16_t indexValue, const std::string& nameText)
{
    // The index column stands for the name as well, since both have one row per event.
    if (i >= index.size()) return;
    index[i] = indexValue;
    PutRow(name, kEventNameWidth, i, nameText);
}

FixationSaccadeTable::FixationSaccadeTable(std::size_t rows) : EventTable(rows), startPos(rows * 2), endPos(rows * 2) {}

// Each event adds two doubles to startPos and two to endPos, x before y, the order that
// SetPositions and the struct rely on.
void FixationSaccadeTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length,
                                  std::uint32_t fseekValue, double startX, double startY, double endX, double endY)
{
    AppendMarker(code, position, length, fseekValue);
    startPos.push_back(startX);
    startPos.push_back(startY);
    endPos.push_back(endX);
    endPos.push_back(endY);
}

void FixationSaccadeTable::SetPositions(std::size_t i, double startX, double startY, double endX, double endY)
{
    // Event i uses places 2 * i and 2 * i + 1, so event 3 needs 6 and 7, and both columns must
    // hold at least 8 values.
    if (2 * i + 1 >= startPos.size() || 2 * i + 1 >= endPos.size()) return;
    startPos[2 * i] = startX;
    startPos[2 * i + 1] = startY;
    endPos[2 * i] = endX;
    endPos[2 * i + 1] = endY;
}

// Serves the families that have only the common fields. A derived table passed as a plain
// EventTable also ends up here and loses its own columns.
MatVarPtr MakeEventStruct(const EventTable& table, const std::string& structName)
{
    MatVarList list;
    AddCommonFields(list, table);
    return MakeStruct(structName, list);
}

// The fields appear in the struct in the order they are added here.
MatVarPtr MakeEventStruct(const TransitionTable& table, const std::string& structName)
{
    MatVarList list;
    AddCommonFields(list, table);
    AddRows(list, "name", table.name, kEventNameWidth);
    AddRow16(list, "typeAsked", table.typeAsked);
    AddRow32(list, "timeout", table.timeout);
    AddRow16(list, "nbEvents", table.nbEvents);
    AddRow16(list, "stopAttribute", table.stopAttribute);
    AddRow16(list, "posX", table.posX);
    AddRow16(list, "posY", table.posY);
    return MakeStruct(structName, list);
}

MatVarPtr MakeEventStruct(const DisplayableTable& table, const std::string& structName)
{
    MatVarList list;
    AddCommonFields(list, table);
    AddRow16(list, "frameDuration", table.frameDuration);
    AddRow16(list, "frameNb", table.frameNb);
    AddRow16(list, "framePlayed", table.framePlayed);
    AddRow16(list, "frameFirst", table.frameFirst);
    AddRow16(list, "leftRect", table.leftRect);
    AddRow16(list, "topRect", table.topRect);
    AddRow16(list, "rightRect", table.rightRect);
    AddRow16(list, "bottomRect", table.bottomRect);
    // The two text columns have different widths, and each must be given the width its rows were
    // built with.
    AddRows(list, "name", table.name, kEventNameWidth);
    AddRows(list, "relativePath", table.relativePath, kRelativePathWidth);
    return MakeStruct(structName, list);
}

MatVarPtr MakeEventStruct(const SequenceTable& table, const std::string& structName)
{
    MatVarList list;
    AddCommonFields(list, table);
    AddRow16(list, "index", table.index);
    AddRows(list, "name", table.name, kEventNameWidth);
    return MakeStruct(structName, list);
}

MatVarPtr MakeEventStruct(const FixationSaccadeTable& table, const std::string& structName)
{
    MatVarList list;
    AddCommonFields(list, table);
    // Laid out like "time": a 2 x N matrix with x in the first row and y in the second, one column
    // per event.
    AddDoubleMatrix(list, "startPos", table.startPos, table.value.size());
    AddDoubleMatrix(list, "endPos", table.endPos, table.value.size());
    return MakeStruct(structName, list);
}

// Adds the families to a list the caller supplies, with the same names and order that
// MakeEventsStruct uses for tables built from markers. A family added or renamed in one place has
// to change in the other, or scripts see different fields depending on the source.
void AddEventFamilies(const EventFamilies& families, MatVarList& events)
{
    // The generic parameter keeps the table's real type, which picks the matching overload; a
    // parameter of type EventTable would reduce every family to the common fields.
    const auto add = [&events](const auto& table, const char* structName) {
        // Empty tables are left out, so the list may gain no field at all.
        if (table.Rows() > 0) events.Append(MakeEventStruct(table, structName));
    };
    add(families.acqPhases, "AcqPhases");
    add(families.recordSteps, "RecordSteps");
    add(families.sequences, "Sequences");
    add(families.displayables, "Displayables");
    add(families.frames, "Frames");
    add(families.transitions, "Transitions");
    add(families.fixationsLeft, "FixationSaccadesLeft");
    add(families.fixationsRight, "FixationSaccadesRight");
    add(families.blinksLeft, "BlinksLeft");
    add(families.blinksRight, "BlinksRight");
    add(families.eventStims, "EventStims");
    add(families.segments, "Segments");
    add(families.triggers, "Triggers");
    add(families.allEvents, "AllEvents");
}
