#include "mat/MatVar.h"
#include "platform/TemporaryNames.h"
#include "text/DerivedNames.h"

#include <matio.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "model/EventTables.h"
#include "model/StimulationMap.h"
#include "platform/Platform.h"
#include "text/Characters.h"
#include "text/File.h"
#include "text/Types.h"

void MatVarDeleter::operator()(matvar_t* variable) const
{
    Mat_VarFree(variable);
}

MatVarList::~MatVarList()
{
    for (matvar_t* variable : variables_) Mat_VarFree(variable);
}

void MatVarList::Append(MatVarPtr variable)
{
    // The slot exists before the handle leaves its owner, so a failed growth frees it.
    variables_.push_back(nullptr);
    variables_.back() = variable.release();
}

namespace {

// One rank-2 variable; data is copied unless share is set.
MatVarPtr Create(const std::string& name, matio_classes type, matio_types dataType, std::size_t rows,
                 std::size_t columns, const void* data, bool share = false)
{
    std::size_t dims[2] = {rows, columns};
    return MatVarPtr(Mat_VarCreate(name.c_str(), type, dataType, 2, dims, const_cast<void*>(data),
                                   share ? MAT_F_DONT_COPY_DATA : 0));
}

template <typename T>
void AddMatrix(MatVarList& list, const std::string& name, matio_classes type, matio_types dataType,
               std::span<const T> values, std::size_t columns, bool share)
{
    const std::size_t rows = columns == 0 ? 0 : values.size() / columns;
    // libmatio copies rows x columns items; an empty matrix still needs a valid pointer.
    static const T none{};
    const void* data = rows * columns == 0 ? &none : values.data();
    list.Append(Create(name, type, dataType, rows, rows == 0 ? 0 : columns, data, share && rows * columns != 0));
}

// A complete uncompressed level 5 file of one variable is its 128-byte header, the variable's
// 8-byte tag and the number of bytes the tag announces: a file cut short by a failed write
// (a full disk, a size limit) announces more than it holds.
bool IsCompleteMatFile(const std::string& path)
{
    constexpr std::uint64_t kHeader = 128, kTag = 8;
    std::uint64_t size = 0;
    if (!Platform::Status(path, &size) || size < kHeader + kTag) return false;
    unsigned char bytes[kHeader + kTag];
    const int handle = Platform::OpenRead(path);
    if (handle == -1) return false;
    const bool read = Platform::ReadAll(handle, bytes, sizeof bytes) == sizeof bytes;
    Platform::Close(handle);
    if (!read) return false;
    // The file is in this machine's byte order: its header says "IM" read as a 16-bit number.
    std::uint16_t endian = 0;
    std::memcpy(&endian, bytes + 126, 2);
    std::uint32_t announced = 0;
    std::memcpy(&announced, bytes + kHeader + 4, 4);
    if (endian != ('M' << 8 | 'I'))
        announced = (announced >> 24) | (announced >> 8 & 0xFF00u) | (announced << 8 & 0xFF0000u) | (announced << 24);
    return size == kHeader + kTag + announced;
}

}  // namespace

void AddUInt16Scalar(MatVarList& list, const std::string& name, std::uint16_t value)
{
    list.Append(Create(name, MAT_C_UINT16, MAT_T_UINT16, 1, 1, &value));
}

void AddUInt32Scalar(MatVarList& list, const std::string& name, std::uint32_t value)
{
    list.Append(Create(name, MAT_C_UINT32, MAT_T_UINT32, 1, 1, &value));
}

void AddInt16Scalar(MatVarList& list, const std::string& name, std::int16_t value)
{
    list.Append(Create(name, MAT_C_INT16, MAT_T_INT16, 1, 1, &value));
}

void AddSingleScalar(MatVarList& list, const std::string& name, float value)
{
    list.Append(Create(name, MAT_C_SINGLE, MAT_T_SINGLE, 1, 1, &value));
}

void AddDoubleScalar(MatVarList& list, const std::string& name, double value)
{
    list.Append(Create(name, MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1, &value));
}

void AddUInt16Matrix(MatVarList& list, const std::string& name, std::span<const std::uint16_t> values,
                     std::size_t columns, bool share)
{
    AddMatrix(list, name, MAT_C_UINT16, MAT_T_UINT16, values, columns, share);
}

void AddUInt32Matrix(MatVarList& list, const std::string& name, std::span<const std::uint32_t> values,
                     std::size_t columns, bool share)
{
    AddMatrix(list, name, MAT_C_UINT32, MAT_T_UINT32, values, columns, share);
}

void AddInt32Matrix(MatVarList& list, const std::string& name, std::span<const std::int32_t> values,
                    std::size_t columns, bool share)
{
    AddMatrix(list, name, MAT_C_INT32, MAT_T_INT32, values, columns, share);
}

void AddDoubleMatrix(MatVarList& list, const std::string& name, std::span<const double> values, std::size_t columns,
                     bool share)
{
    AddMatrix(list, name, MAT_C_DOUBLE, MAT_T_DOUBLE, values, columns, share);
}

namespace {

// The UTF-16 units of the characters of text, each past U+FFFF as U+FFFD (see AddTextRows).
std::u16string MatCharacters(std::string_view text, Characters::Codepage codepage)
{
    std::u16string units;
    for (const char32_t point : Characters::Decode(text, codepage))
        units.push_back(point > 0xFFFF ? u'\uFFFD' : static_cast<char16_t>(point));
    return units;
}

// The rows as a matrix of width columns stored column after column, MATLAB's order (character c
// of row r is cell c x rows + r), each character as a T, NUL-padded.
template <class T>
std::vector<T> ColumnOrder(const std::vector<std::u16string>& rows, std::size_t width)
{
    std::vector<T> cells(rows.size() * width, 0);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) cells[c * rows.size() + r] = static_cast<T>(rows[r][c]);
    return cells;
}

}  // namespace

bool AddTextRows(MatVarList& list, const std::string& name, std::span<const std::string_view> texts,
                 std::size_t minWidth, Characters::Codepage codepage)
{
    std::vector<std::u16string> rows;
    std::size_t width = minWidth;
    bool ascii = true;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint16_t> units;
    const bool made = TryAllocate([&] {
        rows.reserve(texts.size());
        for (const std::string_view text : texts) {
            rows.push_back(MatCharacters(text, codepage));
            width = std::max(width, rows.back().size());
            for (const char16_t unit : rows.back()) ascii = ascii && unit < 0x80;
        }
        if (ascii)
            bytes = ColumnOrder<std::uint8_t>(rows, width);
        else
            units = ColumnOrder<std::uint16_t>(rows, width);
    });
    if (!made) {
        list.Append(nullptr);
        return false;
    }
    const std::size_t count = width == 0 ? 0 : rows.size();
    static const std::uint16_t none = 0;
    const void* data = count == 0 ? &none : ascii ? static_cast<const void*>(bytes.data()) : units.data();
    list.Append(Create(name, MAT_C_CHAR, ascii ? MAT_T_UINT8 : MAT_T_UTF16, count, count == 0 ? 0 : width, data));
    return true;
}

void AddFixedRows(MatVarList& list, const std::string& name, const std::string& rows, std::size_t width,
                  Characters::Codepage codepage)
{
    std::vector<std::string_view> texts;
    for (std::size_t row = 0; width != 0 && (row + 1) * width <= rows.size(); ++row)
        texts.push_back(RowText(rows, width, row));
    AddTextRows(list, name, texts, width, codepage);
}

void AddText(MatVarList& list, const std::string& name, std::string_view text, Characters::Codepage codepage)
{
    const std::string_view one[] = {text};
    AddTextRows(list, name, text.empty() ? std::span<const std::string_view>() : one, 0, codepage);
}

MatVarPtr MakeStruct(const std::string& name, MatVarList& list)
{
    std::vector<matvar_t*> fields;
    fields.swap(list.variables_);
    const bool complete = std::find(fields.begin(), fields.end(), nullptr) == fields.end();
    fields.push_back(nullptr);
    std::size_t dims[2] = {1, 1};
    matvar_t* made =
        complete ? Mat_VarCreate(name.c_str(), MAT_C_STRUCT, MAT_T_STRUCT, 2, dims, fields.data(), 0) : nullptr;
    if (made == nullptr) {
        for (matvar_t* field : fields) Mat_VarFree(field);
        return nullptr;
    }
    return MatVarPtr(made);
}

namespace {

// The longest field name MATLAB loads.
constexpr std::size_t kFieldNameMax = 63;

// name as a MATLAB identifier: every character (by the text rule of its file's codepage) other
// than an ASCII letter, digit or '_' becomes one '_', so that a name gives one field whichever
// encoding its file was saved in; a name that does not start with a letter gets an 'x' before it,
// and the result is cut to leave room for the suffix.
std::string FieldName(const std::u32string& name, const std::string& suffix)
{
    auto isLetter = [](char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); };
    std::string field = name.empty() || !isLetter(name[0]) ? "x" : "";
    for (char32_t c : name) field.push_back(isLetter(c) || (c >= U'0' && c <= U'9') ? static_cast<char>(c) : '_');
    field.resize(std::min(field.size(), kFieldNameMax - suffix.size()));
    return field + suffix;
}

}  // namespace

void AddEventTypeFields(const StimulationMap& map, Characters::Codepage codepage, MatVarList& list)
{
    // A log may give two codes one name (a trigger and the stimulation it stands for). A struct
    // with one field name twice keeps only one of them in MATLAB and Octave, so a later code
    // whose name is taken is named with its code appended ("Fixation_2005").
    std::set<std::string> taken;
    for (const auto& [code, entry] : map) {
        const std::u32string name = Characters::Decode(StimulationMap::NameForFile(code, entry.name), codepage);
        std::string suffix;
        std::string field = FieldName(name, suffix);
        while (!taken.insert(field).second) {
            suffix.append(1, '_').append(std::to_string(code));
            field = FieldName(name, suffix);
        }
        AddUInt16Scalar(list, field, code);
    }
}

MatWriteResult WriteMatFile(RunContext& context, const std::string& path, const MatVarPtr& variable)
{
    // The file is made under its temporary name and takes its own only when complete, so that a
    // full disk or a killed run never leaves a MAT file that loads with data missing.
    Platform::RemoveLeftoverParts(path);
    const std::string part = TemporaryPath(path);
    mat_t* file = Platform::IsDirectory(path) || !Platform::Proceed(Platform::Call::Open, part)
                      ? nullptr
                      : Mat_CreateVer(part.c_str(), nullptr, MAT_FT_MAT5);
    if (file == nullptr) return MatWriteResult::NotCreated;
    bool written = false, closed = false;
    {
        // The file goes to the disk as it grows, while the rest of it is being written.
        const Platform::WritebackWatch watch(part);
        written = Platform::Proceed(Platform::Call::Write, part) &&
                  Mat_VarWrite(file, variable.get(), MAT_COMPRESSION_NONE) == 0;
        const bool proceed = Platform::Proceed(Platform::Call::Close, part);
        closed = Mat_Close(file) == 0 && proceed;
    }
    if (written && closed && IsCompleteMatFile(part) && Platform::CommitPart(part, path)) return MatWriteResult::Done;
    Lumeva::File::Remove(context, part);
    return MatWriteResult::NotWritten;
}

bool SaveStructAsMatFile(RunContext& context, const std::string& path, const std::string& name, MatVarList& parts,
                         const MatSaveSites& sites)
{
    MatVarPtr acquisition = MakeStruct(name, parts);
    if (!acquisition) return context.Report(sites.structMissing);
    switch (WriteMatFile(context, path, acquisition)) {
    case MatWriteResult::NotCreated: return context.Report(sites.notCreated, path);
    case MatWriteResult::NotWritten: return context.Report(sites.notWritten, path);
    case MatWriteResult::Done: break;
    }
    return true;
}
