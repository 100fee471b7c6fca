/*
 * Fills the event tables and keeps the columns of each one at the same number of rows. An Append
 * first lengthens the shared columns through AppendMarker, then adds a zeroed row to the table's
 * own columns, and lastly hands the values to the table's setter for row Rows() - 1. That order
 * matters, since Rows() counts the shared value column and a setter drops a row its own columns do
 * not hold yet. AppendMarkerEvent sits on top and sends one marker to allEvents and to at most one
 * family.
 */
#include "model/EventTables.h"

#include "model/EventKindNames.h"
#include "text/Characters.h"

#include <algorithm>

namespace {

// A column's items of rows rows, zeroed; a row is perRow items (characters of a character column).
template <class Table>
void SizeColumns(Table& table, std::size_t rows)
{
    // resize value-initialises what it adds, so numbers become 0 and characters NUL. Three rows
    // make a name column of 150 bytes and a startPos column of 6 doubles.
    Table::Columns(table, [rows](const char*, auto& column, std::size_t perRow) { column.resize(rows * perRow); });
}

// One more row, zeroed, in every own column of table.
template <class Table>
void GrowColumns(Table& table)
{
    // Each column grows from its own size, not from Rows(), so it must already hold whole rows, as
    // many as the shared columns held before the marker was appended.
    Table::Columns(table, [](const char*, auto& column, std::size_t perRow) { column.resize(column.size() + perRow); });
}

// True when every own column of table holds row i.
template <class Table>
bool HasRow(const Table& table, std::size_t i)
{
    bool has = true;
    Table::Columns(table, [&](const char*, const auto& column, std::size_t perRow) {
        // Row 2 of a name column needs (2 + 1) * 50 = 150 bytes. Columns cannot be stopped early,
        // so once one column is too short the rest are still visited but no longer change the
        // result.
        has = has && column.size() >= (i + 1) * perRow;
    });
    return has;
}

}  // namespace

EventTable::EventTable(std::size_t rows) : value(rows), time(rows * 2), fseek(rows) {}

void EventTable::Reserve(std::size_t rows)
{
    // Only capacity changes here: Rows() stays as it was, and time needs twice the room for its
    // two samples per row.
    value.reserve(rows);
    time.reserve(2 * rows);
    fseek.reserve(rows);
}

void EventTable::AppendMarker(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue)
{
    value.push_back(code);
    // Sample numbers are 32 bits wide in the file, as the marker positions they come from.
    time.push_back(position + 1u);
    // The cast keeps the sum unsigned, where it wraps at 32 bits instead of overflowing a signed
    // type. Position 99 with length 10 gives the times 100 and 110; with length -1 the second time
    // is 99.
    time.push_back(position + static_cast<std::uint32_t>(length) + 1u);
    fseek.push_back(fseekValue);
}

void EventTable::SetEvent(std::size_t i, std::uint16_t code, std::int32_t start, std::int32_t end,
                          std::uint32_t fseekValue)
{
    // The columns are public and can differ in length, so each is checked before anything is
    // written: the row is set whole or not at all.
    if (i >= value.size() || 2 * i + 1 >= time.size() || i >= fseek.size()) return;
    value[i] = code;
    // Unlike AppendMarker, this adds no 1 to the times. A negative time wraps, so -1 is stored as
    // 4294967295.
    time[2 * i] = static_cast<std::uint32_t>(start);
    time[2 * i + 1] = static_cast<std::uint32_t>(end);
    fseek[i] = fseekValue;
}

TransitionTable::TransitionTable(std::size_t rows) : EventTable(rows)
{
    SizeColumns(*this, rows);
}

void TransitionTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue,
                             const std::string& nameText, std::uint16_t typeAskedValue, std::uint32_t timeoutValue,
                             std::uint16_t nbEventsValue, std::uint16_t stopAttributeValue, std::uint16_t posXValue,
                             std::uint16_t posYValue)
{
    AppendMarker(code, position, length, fseekValue);
    // Without this step HasRow would fail for the new row, and SetTransition would leave without
    // storing its values.
    GrowColumns(*this);
    SetTransition(Rows() - 1, nameText, typeAskedValue, timeoutValue, nbEventsValue, stopAttributeValue, posXValue,
                  posYValue);
}

void TransitionTable::SetTransition(std::size_t i, const std::string& nameText, std::uint16_t typeAskedValue,
                                    std::uint32_t timeoutValue, std::uint16_t nbEventsValue,
                                    std::uint16_t stopAttributeValue, std::uint16_t posXValue, std::uint16_t posYValue)
{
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

void DisplayableTable::Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseekValue,
                              const DisplayableNumbers& numbers, const std::string& nameText,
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
    // Entry k of kDisplayableNumberColumns picks the member that goes to column k, so k = 4 copies
    // leftRect into numbers[4]. The order of that table alone ties a column to its number and its
    // field name.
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

void FixationSaccadeTable::SetPositions(std::size_t i, double startX, double startY, double endX, double endY)
{
    if (!HasRow(*this, i)) return;
    // The x and y of a row lie side by side: row 3 uses items 6 and 7, which HasRow covers by
    // asking for 8.
    startPos[2 * i] = startX;
    startPos[2 * i + 1] = startY;
    endPos[2 * i] = endX;
    endPos[2 * i + 1] = endY;
}

void PutRow(std::string& rows, std::size_t width, std::size_t row, const std::string& text)
{
    const std::size_t at = row * width;
    // A row that does not fit whole leaves the buffer untouched; the buffer is never grown here.
    if (width == 0 || at + width > rows.size()) return;
    // A UTF-8 name cut inside a character would no longer be UTF-8, and its row would be read
    // byte by byte as Latin-1; it is cut before that character instead.
    const std::size_t length = Characters::CutLength(text, width);
    std::copy_n(text.begin(), length, rows.begin() + static_cast<std::ptrdiff_t>(at));
    // The rest of the row is overwritten too, so a short text put over a longer one leaves nothing
    // of it behind. A 3-byte name in a 50-byte row is followed by 47 NULs.
    std::fill_n(rows.begin() + static_cast<std::ptrdiff_t>(at + length), width - length, '\0');
}

std::string_view RowText(std::string_view rows, std::size_t width, std::size_t row)
{
    const std::size_t at = row * width;
    if (width == 0 || at + width > rows.size()) return {};
    const std::string_view text = rows.substr(at, width);
    const std::size_t end = text.find_last_not_of('\0');
    // Only NULs at the end are dropped; one between other characters stays, and a row of nothing
    // but NULs gives an empty text. The result points into the caller's buffer, so it must not
    // outlive it or a change that reallocates it.
    return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

void AppendMarkerEvent(EventFamilies& families, std::uint16_t code, std::uint32_t position, std::int32_t length,
                       std::uint32_t fseek)
{
    families.allEvents.AppendMarker(code, position, length, fseek);
    // The first test that matches takes the marker, so the order counts: a code from
    // kFirstEventStimCode up goes to eventStims before the tests for the event kinds are reached.
    // Tables with columns of their own are filled through Append, as AppendMarker alone would
    // leave those columns a row short.
    if (code <= kLastTriggerCode)
        families.triggers.AppendMarker(code, position, length, fseek);
    else if (code == kSegmentCode)
        families.segments.AppendMarker(code, position, length, fseek);
    else if (code >= kFirstEventStimCode)
        families.eventStims.AppendMarker(code, position, length, fseek);
    else if (code >= kDisplayableSpecial && code <= kDisplayableVideoNoSound)
        families.displayables.Append(code, position, length, fseek, {}, "", "");
    else if (code == kDisplayableFrame)
        families.frames.AppendMarker(code, position, length, fseek);
    else if (code >= kTransitionTime && code <= kTransitionSpecial)
        families.transitions.Append(code, position, length, fseek, "", 0, 0, 0, 0, 0, 0);
    else if (code == kFlowSequence)
        families.sequences.Append(code, position, length, fseek, 0, "");
    else if (code == kFlowFixationLeft || code == kFlowSaccadeLeft)
        families.fixationsLeft.Append(code, position, length, fseek, 0, 0, 0, 0);
    else if (code == kFlowFixationRight || code == kFlowSaccadeRight)
        families.fixationsRight.Append(code, position, length, fseek, 0, 0, 0, 0);
    else if (code == kFlowBlinkLeft)
        families.blinksLeft.AppendMarker(code, position, length, fseek);
    else if (code == kFlowBlinkRight)
        families.blinksRight.AppendMarker(code, position, length, fseek);
    else if (code == kPhaseLearning || code == kPhaseTesting)
        families.acqPhases.AppendMarker(code, position, length, fseek);
    else if (code == kRecordStep)
        families.recordSteps.AppendMarker(code, position, length, fseek);
}
