// The event tables: the columns of one event family, one row per event. A writer makes one
// struct of each, with a field per column (the MAT file: a column per event).
// A table is filled either by appending one row per marker (the BrainVision
// file) or by constructing it with its event count, every row zeroed, and
// setting each row from an event (the eye tracker's file).
//
// Numeric columns hold a row's items one after the other, so they are already
// in MATLAB column order. Character columns hold fixed-width rows one after the
// other; a writer reorders a copy of them into column order itself, so a table
// stays in row order and may be written more than once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kEventNameWidth = 50;      // "name" rows
inline constexpr std::size_t kRelativePathWidth = 256;  // "relativePath" rows

// Copies text into row `row` of a buffer of width-byte rows stored one after the other, cut to
// the width (never inside a character of a UTF-8 text, Characters::CutLength): a row holds exactly
// width bytes, NUL-padded when the text is shorter.
void PutRow(std::string& rows, std::size_t width, std::size_t row, const std::string& text);
// The text of row `row` of such a buffer: the row without the NULs that pad it, as PutRow put it;
// every reader of the rows (the MAT writer, the Python module) takes it from here.
std::string_view RowText(std::string_view rows, std::size_t width, std::size_t row);

class EventTable {
public:
    std::vector<std::uint16_t> value;  // the event code; "value", 1 x N
    std::vector<std::uint32_t> time;   // first and last sample; "time", 2 x N
    std::vector<std::uint32_t> fseek;  // "fseek", 1 x N

    // rows zeroed rows.
    explicit EventTable(std::size_t rows = 0);

    std::size_t Rows() const { return value.size(); }

    // Makes room for rows rows, so that appending up to them grows no column twice.
    void Reserve(std::size_t rows);

    // Appends a marker at a 0-based position lasting length samples: time holds the 1-based first
    // sample and the sample after the event (position + 1, position + length + 1).
    void AppendMarker(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseek);

    // Sets row i: value, the two times as they are, fseek. Rows past the end are ignored.
    void SetEvent(std::size_t i, std::uint16_t code, std::int32_t start, std::int32_t end, std::uint32_t fseek);
};

class TransitionTable : public EventTable {
public:
    std::string name;  // kEventNameWidth bytes per row
    std::vector<std::uint16_t> typeAsked;
    std::vector<std::uint32_t> timeout;
    std::vector<std::uint16_t> nbEvents, stopAttribute, posX, posY;

    explicit TransitionTable(std::size_t rows = 0);
    // The table's own columns, in the order of its MAT fields: f(field name, column, items per row).
    template <class Self, class F>
    static void Columns(Self& table, F&& f)
    {
        f("name", table.name, kEventNameWidth);
        f("typeAsked", table.typeAsked, 1);
        f("timeout", table.timeout, 1);
        f("nbEvents", table.nbEvents, 1);
        f("stopAttribute", table.stopAttribute, 1);
        f("posX", table.posX, 1);
        f("posY", table.posY, 1);
    }
    // AppendMarker, then the row's own columns.
    void Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseek,
                const std::string& name, std::uint16_t typeAsked, std::uint32_t timeout, std::uint16_t nbEvents,
                std::uint16_t stopAttribute, std::uint16_t posX, std::uint16_t posY);
    // Sets row i's own columns (the texts cut to their width). Rows past the end are ignored.
    void SetTransition(std::size_t i, const std::string& name, std::uint16_t typeAsked, std::uint32_t timeout,
                       std::uint16_t nbEvents, std::uint16_t stopAttribute, std::uint16_t posX, std::uint16_t posY);
};

// The numbers of a displayable row.
struct DisplayableNumbers {
    std::uint16_t frameDuration = 0, frameNb = 0, framePlayed = 0, frameFirst = 0;
    std::uint16_t leftRect = 0, topRect = 0, rightRect = 0, bottomRect = 0;
};

// The numeric columns of the displayables: each one's MAT field name and the number of a row it
// holds, in the order of the fields.
struct DisplayableNumberColumn {
    const char* field;
    std::uint16_t DisplayableNumbers::*number;
};
inline constexpr DisplayableNumberColumn kDisplayableNumberColumns[] = {
    {"frameDuration", &DisplayableNumbers::frameDuration}, {"frameNb", &DisplayableNumbers::frameNb},
    {"framePlayed", &DisplayableNumbers::framePlayed},     {"frameFirst", &DisplayableNumbers::frameFirst},
    {"leftRect", &DisplayableNumbers::leftRect},           {"topRect", &DisplayableNumbers::topRect},
    {"rightRect", &DisplayableNumbers::rightRect},         {"bottomRect", &DisplayableNumbers::bottomRect},
};

class DisplayableTable : public EventTable {
public:
    // One column per entry of kDisplayableNumberColumns, in its order.
    std::array<std::vector<std::uint16_t>, std::size(kDisplayableNumberColumns)> numbers;
    std::string name;          // kEventNameWidth bytes per row
    std::string relativePath;  // kRelativePathWidth bytes per row

    explicit DisplayableTable(std::size_t rows = 0);
    template <class Self, class F>
    static void Columns(Self& table, F&& f)
    {
        for (std::size_t k = 0; k < table.numbers.size(); ++k)
            f(kDisplayableNumberColumns[k].field, table.numbers[k], 1);
        f("name", table.name, kEventNameWidth);
        f("relativePath", table.relativePath, kRelativePathWidth);
    }
    void Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseek,
                const DisplayableNumbers& values, const std::string& name, const std::string& relativePath);
    void SetDisplayable(std::size_t i, const DisplayableNumbers& values, const std::string& name,
                        const std::string& relativePath);
};

class SequenceTable : public EventTable {
public:
    std::vector<std::uint16_t> index;
    std::string name;  // kEventNameWidth bytes per row

    explicit SequenceTable(std::size_t rows = 0);
    template <class Self, class F>
    static void Columns(Self& table, F&& f)
    {
        f("index", table.index, 1);
        f("name", table.name, kEventNameWidth);
    }
    void Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseek,
                std::uint16_t index, const std::string& name);
    void SetSequence(std::size_t i, std::uint16_t index, const std::string& name);
};

class FixationSaccadeTable : public EventTable {
public:
    std::vector<double> startPos;  // x, y per row; "startPos", 2 x N
    std::vector<double> endPos;    // x, y per row; "endPos", 2 x N

    explicit FixationSaccadeTable(std::size_t rows = 0);
    template <class Self, class F>
    static void Columns(Self& table, F&& f)
    {
        f("startPos", table.startPos, 2);
        f("endPos", table.endPos, 2);
    }
    void Append(std::uint16_t code, std::uint32_t position, std::int32_t length, std::uint32_t fseek, double startX,
                double startY, double endX, double endY);
    void SetPositions(std::size_t i, double startX, double startY, double endX, double endY);
};

// The event families of a recording, one table each. Every reader fills them, and a writer
// writes them in one order under one set of names (AddEventFamilies for the MAT file).
struct EventFamilies {
    EventTable acqPhases, recordSteps;
    SequenceTable sequences;
    DisplayableTable displayables;
    EventTable frames;
    TransitionTable transitions;
    FixationSaccadeTable fixationsLeft, fixationsRight;
    EventTable blinksLeft, blinksRight, eventStims, segments, triggers, allEvents;
};

// Calls f(table, name) for each family of families in the one order every writer keeps, with the
// name a writer gives it ("AcqPhases", "RecordSteps", "Sequences", "Displayables", "Frames",
// "Transitions", "FixationSaccadesLeft", "FixationSaccadesRight", "BlinksLeft", "BlinksRight",
// "EventStims", "Segments", "Triggers", "AllEvents").
template <class Families, class F>
void ForEachFamily(Families& families, F&& f)
{
    f(families.acqPhases, "AcqPhases");
    f(families.recordSteps, "RecordSteps");
    f(families.sequences, "Sequences");
    f(families.displayables, "Displayables");
    f(families.frames, "Frames");
    f(families.transitions, "Transitions");
    f(families.fixationsLeft, "FixationSaccadesLeft");
    f(families.fixationsRight, "FixationSaccadesRight");
    f(families.blinksLeft, "BlinksLeft");
    f(families.blinksRight, "BlinksRight");
    f(families.eventStims, "EventStims");
    f(families.segments, "Segments");
    f(families.triggers, "Triggers");
    f(families.allEvents, "AllEvents");
}

// Appends a marker (as EventTable::AppendMarker takes it) to allEvents and to the family its code
// sorts it into: triggers, segments, inserted stimulations, or the family of its event kind, with
// the family's own columns zeroed. A code of no family goes to allEvents only.
void AppendMarkerEvent(EventFamilies& families, std::uint16_t code, std::uint32_t position, std::int32_t length,
                       std::uint32_t fseek);
