/*
 * Turns the event tables into MAT structs, one struct per table. AddEventFamilies walks the
 * families and hands each table with rows to the MakeEventStruct overload of its type. That
 * overload writes the three common fields first and then, for a table with columns of its own,
 * lets the table's Columns drive AddColumn, whose overloads choose the matrix class from the
 * column's element type. The codepage travels along the whole path but matters only to character
 * columns.
 */
#include "mat/EventStructs.h"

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

void AddCommonFields(MatVarList& list, const EventTable& table)
{
    AddRow16(list, "value", table.value);
    // Two times per event, start then end, so the count passed is that of the events: 3 events
    // hold 6 times and give a 2 x 3 matrix.
    AddUInt32Matrix(list, "time", table.time, table.value.size());
    AddRow32(list, "fseek", table.fseek);
}

void AddColumn(MatVarList& list, const char* name, const std::vector<std::uint16_t>& column, std::size_t, std::size_t,
               Characters::Codepage)
{
    AddRow16(list, name, column);
}

void AddColumn(MatVarList& list, const char* name, const std::vector<std::uint32_t>& column, std::size_t, std::size_t,
               Characters::Codepage)
{
    AddRow32(list, name, column);
}

// x, y pairs: a 2 x N matrix.
void AddColumn(MatVarList& list, const char* name, const std::vector<double>& column, std::size_t, std::size_t rows,
               Characters::Codepage)
{
    AddDoubleMatrix(list, name, column, rows);
}

void AddColumn(MatVarList& list, const char* name, const std::string& column, std::size_t width, std::size_t,
               Characters::Codepage codepage)
{
    AddFixedRows(list, name, column, width, codepage);
}

template <class Table>
MatVarPtr MakeTableStruct(const Table& table, const std::string& structName, Characters::Codepage codepage)
{
    MatVarList list;
    AddCommonFields(list, table);
    // Field order in the struct is the order in which Columns visits. Both perRow and the row
    // count are passed because text needs its width and x, y pairs need their number of rows; the
    // other overloads ignore them.
    Table::Columns(table, [&](const char* name, const auto& column, std::size_t perRow) {
        AddColumn(list, name, column, perRow, table.Rows(), codepage);
    });
    return MakeStruct(structName, list);
}

}  // namespace

MatVarPtr MakeEventStruct(const EventTable& table, const std::string& structName, Characters::Codepage)
{
    MatVarList list;
    AddCommonFields(list, table);
    return MakeStruct(structName, list);
}

MatVarPtr MakeEventStruct(const TransitionTable& table, const std::string& structName, Characters::Codepage codepage)
{
    return MakeTableStruct(table, structName, codepage);
}

MatVarPtr MakeEventStruct(const DisplayableTable& table, const std::string& structName, Characters::Codepage codepage)
{
    return MakeTableStruct(table, structName, codepage);
}

MatVarPtr MakeEventStruct(const SequenceTable& table, const std::string& structName, Characters::Codepage codepage)
{
    return MakeTableStruct(table, structName, codepage);
}

MatVarPtr MakeEventStruct(const FixationSaccadeTable& table, const std::string& structName,
                          Characters::Codepage codepage)
{
    return MakeTableStruct(table, structName, codepage);
}

void AddEventFamilies(const EventFamilies& families, MatVarList& events, Characters::Codepage codepage)
{
    ForEachFamily(families, [&](const auto& table, const char* structName) {
        // The generic parameter keeps the table's own type, so overload resolution finds its extra
        // columns; through an EventTable reference only the common fields would be written.
        if (table.Rows() > 0) events.Append(MakeEventStruct(table, structName, codepage));
    });
}
