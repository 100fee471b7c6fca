/*
 * Holds the event tables as parallel columns, fills them, and turns them into MAT structs. A table
 * is filled in one of two ways: sized by its constructor and then written by index with SetEvent
 * and the type's own setter, or grown a row at a time by Append, which ends in that same setter.
 * Sizing, growing, bounds checks and output of a type's own columns all go through its Columns, so
 * a column that Columns does not visit would be neither sized nor written to the file. The common
 * columns value, time and fseek are handled apart, by EventTable itself.
 */
#include "mat/EventTables.h"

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
    std::string columns = rows;
    // Rows lie one after another in the table, while a MAT matrix is stored column by column: the
    // rows "ab" and "cd", held as "abcd", must become "acbd".
    TransposeRows(columns, width);
    AddCharMatrix(list, name, columns, width);
}

void AddCommonFields(MatVarList& list, const EventTable& table)
{
    AddRow16(list, "value", table.value);
    // The time column is twice as long as the others, so its matrix is given the number of events,
    // not its own size; the result is 2 x N.
    AddUInt32Matrix(list, "time", table.time, table.value.size());
    AddRow32(list, "fseek", table.fseek);
}

// A column's items of rows rows, zeroed; a row is perRow items (characters of a character column).
template <class Table>
void SizeColumns(Table& table, std::size_t rows)
{
    Table::Columns(table, [rows](const char*, auto& column, std::size_t perRow) { column.resize(rows * perRow); });
}

// One more row, zeroed, in every own column of table.
template <class Table>
void GrowColumns(Table& table)
{
    // Grows from the column's present size, not from the row count, so it must run exactly once
    // per appended marker to keep the own columns level with the common ones.
    Table::Columns(table,
                   [](const char*, auto& column, std::size_t perRow) { column.resize(column.size() + perRow); });
}

// True when every own column of table holds row i.
template <class Table>
bool HasRow(const Table& table, std::size_t i)
{
    bool has = true;
    Table::Columns(table, [&](const char*, const auto& column, std::size_t perRow) {
        // Row i ends at item (i + 1) * perRow: for row 3 of a column with 2 items per row, 8 items
        // must be there. One short column is enough to refuse the row.
        has = has && column.size() >= (i + 1) * perRow;
    });
    return has;
}

void AddColumn(MatVarList& list, const char* name, const std::vector<std::uint16_t>& column, std::size_t, std::size_t)
{
    AddRow16(list, name, column);
}

void AddColumn(MatVarList& list, const char* name, const std::vector<std::uint32_t>& column, std::size_t, std::size_t)
{
    AddRow32(list, name, column);
}

// x, y pairs: a 2 x N matrix.
void AddColumn(MatVarList& list, const char* name, const std::vector<double>& column, std::size_t, std::size_t rows)
{
    // The count is the number of rows, since the column holds two doubles for each.
    AddDoubleMatrix(list, name, column, rows);
}

void AddColumn(MatVarList& list, const char* name, const std::string& column, std::size_t width, std::size_t)
{
    AddRows(list, name, column, width);
}

template <class Table>
MatVarPtr MakeTableStruct(const Table& table, const std::string& structName)
{
    MatVarList list;
    AddCommonFields(list, table);
    // The element type of the column picks the AddColumn overload at compile time, so a column of
    // a new type needs an overload of its own.
    Table::Columns(table, [&](const char* name, const auto& column, std::size_t perRow) {
        AddColumn(list, name, column, perRow, table.Rows());
    });
    return MakeStruct(structName, list);
}

}  // namespace

// Every item starts at zero, so a row that is never set is written as zeros. The time column takes
// two items per row, start and end.
EventTable::EventTable(std::size_t rows) : value(rows), time(rows * 2), fseek(rows) {}

// Takes a zero-based position and stores times that count from 1: position 99 with length 10 gives
// 100 and 110. The sums are unsigned and wrap at 32 bits, so a negative length moves the end back:
// length -1 there gives 99.
void EventTable::AppendMarker(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue)
{
    value.push_back(code);
    // Sample numbers are 32 bits wide in the file, as the marker positions they come from.
    time.push_back(position + 1u);
    time.push_back(position + static_cast<std::uint32_t>(length) + 1u);
    fseek.push_back(fseekValue);
}

// Unlike AppendMarker, stores both times as given, so the caller must already have made them count
// from 1. A negative time keeps its bits: -1 becomes 4294967295.
void EventTable::SetEvent(std::size_t i, std::uint16_t code, std::int32_t start, std::int32_t end,
                          std::uint32_t fseekValue)
{
    // The last time item of row i is 2 * i + 1, so that index is the one tested. A row outside the
    // table is ignored without a report.
    if (i >= value.size() || 2 * i + 1 >= time.size() || i >= fseek.size()) return;
    value[i] = code;
    time[2 * i] = static_cast<std::uint32_t>(start);
    time[2 * i + 1] = static_cast<std::uint32_t>(end);
    fseek[i] = fseekValue;
}

TransitionTable::TransitionTable(std::size_t rows) : EventTable(rows)
{
    // The base constructor has sized only the common columns; the setter would refuse every row if
    // the own columns stayed empty.
    SizeColumns(*this, rows);
}

void TransitionTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue,
                             const std::string& nameText, std::uint16_t typeAskedValue, std::uint32_t timeoutValue,
                             std::uint16_t nbEventsValue, std::uint16_t stopAttributeValue, std::uint16_t posXValue,
                             std::uint16_t posYValue)
{
    // The order matters: the marker makes the row that Rows() - 1 then names, and the own columns
    // must have grown before SetTransition, which otherwise finds no room and leaves the row
    // unset.
    AppendMarker(code, position, length, fseekValue);
    GrowColumns(*this);
    SetTransition(Rows() - 1, nameText, typeAskedValue, timeoutValue, nbEventsValue, stopAttributeValue, posXValue,
                  posYValue);
}

void TransitionTable::SetTransition(std::size_t i, const std::string& nameText, std::uint16_t typeAskedValue,
                                    std::uint32_t timeoutValue, std::uint16_t nbEventsValue,
                                    std::uint16_t stopAttributeValue, std::uint16_t posXValue, std::uint16_t posYValue)
{
    // Checks the own columns only and before the first write, so a row is either filled whole or
    // left as it was.
    if (!HasRow(*this, i)) return;
    PutRow(name, kEventNameWidth, i, nameText);
    typeAsked[i] = typeAskedValue;
    timeout[i] = timeoutValue;
    nbEvents[i] = nbEventsValue;
    stopAttribute[i] = stopAttributeValue;
    posX[i] = posXValue;
    posY[i] = posYValue;
}

DisplayableTable::DisplayableTable(std::size_t rows) : EventTable(rows)
{
    SizeColumns(*this, rows);
}

void DisplayableTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length,
                              std::uint32_t fseekValue, const DisplayableNumbers& numbers, const std::string& nameText,
                              const std::string& pathText)
{
    AppendMarker(code, position, length, fseekValue);
    GrowColumns(*this);
    SetDisplayable(Rows() - 1, numbers, nameText, pathText);
}

void DisplayableTable::SetDisplayable(std::size_t i, const DisplayableNumbers& values, const std::string& nameText,
                                      const std::string& pathText)
{
    if (!HasRow(*this, i)) return;
    // Item k of kDisplayableNumberColumns names the member of values that belongs in column k of
    // the table's numbers, so both must keep the same order and length.
    for (std::size_t k = 0; k < numbers.size(); ++k) numbers[k][i] = values.*kDisplayableNumberColumns[k].number;
    PutRow(name, kEventNameWidth, i, nameText);
    PutRow(relativePath, kRelativePathWidth, i, pathText);
}

SequenceTable::SequenceTable(std::size_t rows) : EventTable(rows)
{
    SizeColumns(*this, rows);
}

void SequenceTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue,
                           std::uint16_t indexValue, const std::string& nameText)
{
    AppendMarker(code, position, length, fseekValue);
    GrowColumns(*this);
    SetSequence(Rows() - 1, indexValue, nameText);
}

void SequenceTable::SetSequence(std::size_t i, std::uint16_t indexValue, const std::string& nameText)
{
    // A row beyond the table is skipped silently, as in the other setters.
    if (!HasRow(*this, i)) return;
    index[i] = indexValue;
    PutRow(name, kEventNameWidth, i, nameText);
}

FixationSaccadeTable::FixationSaccadeTable(std::size_t rows) : EventTable(rows)
{
    SizeColumns(*this, rows);
}

void FixationSaccadeTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length,
                                  std::uint32_t fseekValue, double startX, double startY, double endX, double endY)
{
    AppendMarker(code, position, length, fseekValue);
    GrowColumns(*this);
    SetPositions(Rows() - 1, startX, startY, endX, endY);
}

// Pairs are stored x first, so row 3 fills items 6 and 7 of both columns, and the matrix written
// from them has x in its first row and y in its second.
void FixationSaccadeTable::SetPositions(std::size_t i, double startX, double startY, double endX, double endY)
{
    if (!HasRow(*this, i)) return;
    startPos[2 * i] = startX;
    startPos[2 * i + 1] = startY;
    endPos[2 * i] = endX;
    endPos[2 * i + 1] = endY;
}

// A plain table has no columns beyond the common ones, so Columns is not consulted.
MatVarPtr MakeEventStruct(const EventTable& table, const std::string& structName)
{
    MatVarList list;
    AddCommonFields(list, table);
    return MakeStruct(structName, list);
}

MatVarPtr MakeEventStruct(const TransitionTable& table, const std::string& structName)
{
    return MakeTableStruct(table, structName);
}

MatVarPtr MakeEventStruct(const DisplayableTable& table, const std::string& structName)
{
    return MakeTableStruct(table, structName);
}

MatVarPtr MakeEventStruct(const SequenceTable& table, const std::string& structName)
{
    return MakeTableStruct(table, structName);
}

MatVarPtr MakeEventStruct(const FixationSaccadeTable& table, const std::string& structName)
{
    return MakeTableStruct(table, structName);
}

void AddEventFamilies(const EventFamilies& families, MatVarList& events)
{
    const auto add = [&events](const auto& table, const char* structName) {
        // A family without events gets no field at all, so a reader of the file must test for the
        // field before using it.
        if (table.Rows() > 0) events.Append(MakeEventStruct(table, structName));
    };
    // The calls set the field order in the file; a family added in the middle would shift those
    // after it.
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
