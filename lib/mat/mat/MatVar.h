// The MAT variable helpers: every MAT file of the system is built as a tree of
// variables made here. A helper creates one rank-2 variable under a field name
// and appends it to a MatVarList; MakeStruct turns a whole list into one 1 x 1
// struct whose fields are the list's variables in list order.
//
// Every variable is owned from the moment it is created: by the list until a
// struct takes it, by the struct after that, and the top-level struct by the
// MatVarPtr its maker returns. Nothing leaks on any path, failed ones included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/EventTables.h"
#include "text/Characters.h"
#include "text/ReportSites.h"
#include "text/RunContext.h"

struct matvar_t;
class StimulationMap;

struct MatVarDeleter {
    void operator()(matvar_t* variable) const;
};
// A variable that frees itself (and, for a struct, all its fields).
using MatVarPtr = std::unique_ptr<matvar_t, MatVarDeleter>;

// An ordered list of variables that will become the fields of one struct. A variable that
// libmatio could not create is kept as a null entry, so that MakeStruct refuses the struct.
class MatVarList {
public:
    MatVarList() = default;
    MatVarList(const MatVarList&) = delete;
    MatVarList& operator=(const MatVarList&) = delete;
    ~MatVarList();

    void Append(MatVarPtr variable);
    std::size_t Size() const { return variables_.size(); }

private:
    friend MatVarPtr MakeStruct(const std::string& name, MatVarList& list);
    std::vector<matvar_t*> variables_;  // owned
};

// 1 x 1 scalars, values copied.
void AddUInt16Scalar(MatVarList& list, const std::string& name, std::uint16_t value);
void AddUInt32Scalar(MatVarList& list, const std::string& name, std::uint32_t value);
void AddInt16Scalar(MatVarList& list, const std::string& name, std::int16_t value);
void AddSingleScalar(MatVarList& list, const std::string& name, float value);
void AddDoubleScalar(MatVarList& list, const std::string& name, double value);

// (count / columns) x columns matrices of values given in column order (item c x rows + r is
// element (r, c)). Copied, or, with share, pointing at the caller's values, which must then stay
// alive and unchanged until the variable is written and freed. A column count of 0 gives 0 x 0.
void AddUInt16Matrix(MatVarList& list, const std::string& name, std::span<const std::uint16_t> values,
                     std::size_t columns, bool share = false);
void AddUInt32Matrix(MatVarList& list, const std::string& name, std::span<const std::uint32_t> values,
                     std::size_t columns, bool share = false);
void AddInt32Matrix(MatVarList& list, const std::string& name, std::span<const std::int32_t> values,
                    std::size_t columns, bool share = false);
void AddDoubleMatrix(MatVarList& list, const std::string& name, std::span<const double> values, std::size_t columns,
                     bool share = false);

// The texts as a texts.size() x width character matrix, one text a row, NUL-padded, width the
// longest text in characters and at least minWidth (0 x 0 when that is 0 or there is no text).
// Each text becomes characters by the one rule, for a source that declares codepage
// (Characters::Decode). A matrix whose characters are all ASCII is written as 8-bit UTF-8, as it
// always was; any other as MATLAB's own char, one 16-bit UTF-16 unit a character, tagged miUTF16,
// which MATLAB, Octave and scipy all read as such (8-bit UTF-8 would be cut to its dimensions by
// Octave and refused by scipy as a single row). A character past U+FFFF is written U+FFFD: its
// surrogate pair would make a one-row text that scipy cannot load. False when the memory
// for the units could not be had (the list then holds a null entry, as for a variable libmatio
// could not make).
bool AddTextRows(MatVarList& list, const std::string& name, std::span<const std::string_view> texts,
                 std::size_t minWidth, Characters::Codepage codepage);

// The rows of a column of fixed-width rows (width bytes each, NUL-padded) as AddTextRows writes
// them, width wide.
void AddFixedRows(MatVarList& list, const std::string& name, const std::string& rows, std::size_t width,
                  Characters::Codepage codepage);

// One text as a 1 x length character row as AddTextRows writes it; 0 x 0 when empty.
void AddText(MatVarList& list, const std::string& name, std::string_view text, Characters::Codepage codepage);

// Takes every variable of list (which is left empty) into a new 1 x 1 struct named name, fields
// in list order. Null when the struct cannot be made or any of its fields could not be created:
// a struct that silently lacks fields would pass for a complete one.
MatVarPtr MakeStruct(const std::string& name, MatVarList& list);

// One uint16 1 x 1 field per code of map, in ascending code order, named by the code's name (its
// characters by the text rule of codepage) and valued by the code. A code without a name gets the name the stimulation log gives it, "code"
// and the code: a field without a name makes a file that MAT readers refuse. A name already taken
// by a lower code gets "_" and the code appended, so that no field name comes twice.
void AddEventTypeFields(const StimulationMap& map, Characters::Codepage codepage, MatVarList& list);

enum class MatWriteResult { Done, NotCreated, NotWritten };
// Writes variable as the one variable of a new uncompressed level 5 MAT file at path. A write that
// fails, or leaves a file shorter than it announces, removes the file: a partial MAT file must
// not be taken for a conversion that succeeded.
MatWriteResult WriteMatFile(RunContext& context, const std::string& path, const MatVarPtr& variable);

// The report sites of the three steps of saving an acquisition struct that can fail.
struct MatSaveSites {
    Site structMissing;  // the struct could not be made; reported without an object
    Site notCreated;     // the file could not be created; reported with its path
    Site notWritten;     // the struct could not be written; reported with the path
};
// Makes the struct `name` of parts and writes it as the one variable of a new MAT file at path
// (WriteMatFile); false after reporting the site of the step that failed.
bool SaveStructAsMatFile(RunContext& context, const std::string& path, const std::string& name, MatVarList& parts,
                         const MatSaveSites& sites);
