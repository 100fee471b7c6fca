// The MAT variable helpers, the event tables, the kind names and the "Params"
// struct, read back through libmatio: classes, data types, dimensions, field
// order and values. The converter's tests read whole files with scipy.
#include <gtest/gtest.h>
#include <matio.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "brainvision/Brainamp.h"
#include "brainvision/BrainampRecording.h"
#include "mat/BrainampMat.h"
#include "mat/EventStructs.h"
#include "mat/MatFile.h"
#include "mat/MatVar.h"
#include "model/EventKindNames.h"
#include "model/StimulationMap.h"
#include "text/Characters.h"
#include "text/RunContext.h"

namespace {

std::vector<std::string> FieldNames(matvar_t* variable)
{
    std::vector<std::string> names;
    char* const* fields = Mat_VarGetStructFieldnames(variable);
    // The name array belongs to the variable, so the names are copied and stay valid after it is
    // freed.
    for (unsigned i = 0; i < Mat_VarGetNumberOfFields(variable); ++i) names.emplace_back(fields[i]);
    return names;
}

// The field remains owned by its struct and must not be freed by the caller. A missing one is
// reported here and returned as null.
matvar_t* Field(matvar_t* variable, const char* name)
{
    matvar_t* field = Mat_VarGetStructFieldByName(variable, name, 0);
    EXPECT_NE(field, nullptr) << name;
    return field;
}

void ExpectShape(matvar_t* variable, matio_classes type, matio_types dataType, std::size_t rows, std::size_t columns)
{
    // ASSERT leaves this function only; the calling test goes on to its next line.
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->class_type, type) << variable->name;
    EXPECT_EQ(variable->data_type, dataType) << variable->name;
    // The rank is settled first because dims[1] exists only from two dimensions on.
    ASSERT_EQ(variable->rank, 2) << variable->name;
    EXPECT_EQ(variable->dims[0], rows) << variable->name;
    EXPECT_EQ(variable->dims[1], columns) << variable->name;
}

template <typename T>
std::vector<T> Values(matvar_t* variable)
{
    // The values come in the order of the file, column after column, and are copied as raw bytes,
    // so T has to be the type the variable stores.
    std::vector<T> values(variable->dims[0] * variable->dims[1]);
    if (!values.empty()) std::memcpy(values.data(), variable->data, values.size() * sizeof(T));
    return values;
}

// Row r of a character matrix stored column after column, as UTF-16 units, trailing NULs dropped:
// an ASCII matrix holds a byte a character, any other a 16-bit unit.
std::u16string CharRow(matvar_t* variable, std::size_t r)
{
    std::u16string row;
    const bool wide = variable->data_type == MAT_T_UINT16 || variable->data_type == MAT_T_UTF16;
    EXPECT_TRUE(wide || variable->data_type == MAT_T_UINT8 || variable->data_type == MAT_T_UTF8) << variable->name;
    const std::size_t rows = variable->dims[0];
    for (std::size_t c = 0; c < variable->dims[1]; ++c) {
        // In a matrix of 3 rows, character 2 of row 1 is found at 2 * 3 + 1 = 7.
        const std::size_t i = c * rows + r;
        row.push_back(wide ? static_cast<char16_t>(static_cast<const std::uint16_t*>(variable->data)[i])
                           : static_cast<char16_t>(static_cast<const std::uint8_t*>(variable->data)[i]));
    }
    // For a row of NULs alone the search gives npos, and npos + 1 wraps to 0, which leaves an
    // empty row.
    return row.substr(0, row.find_last_not_of(u'\0') + 1);
}

// The struct as it comes back from a written file.
MatVarPtr WriteAndRead(const testsupport::TempDir& dir, MatVarPtr variable)
{
    const std::string path = dir / "test.mat";
    mat_t* file = Mat_CreateVer(path.c_str(), nullptr, MAT_FT_MAT5);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return nullptr;
    EXPECT_EQ(Mat_VarWrite(file, variable.get(), MAT_COMPRESSION_NONE), 0);
    // The file is closed before it is opened again, so that what is read has really been written
    // out.
    Mat_Close(file);
    file = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return nullptr;
    // The variable is found by the name it was written under, which is still alive because this
    // function owns the original until it returns.
    MatVarPtr read(Mat_VarRead(file, variable->name));
    Mat_Close(file);
    return read;
}

}  // namespace

TEST(MatVar, EveryHelperGivesItsClassTypeAndDimensionsThroughAFile)
{
    MatVarList list;
    // The values sit at or near the limits of their classes: 65535 and 4000000000 would turn
    // negative in a signed type of the same size.
    AddUInt16Scalar(list, "u16", 65535);
    AddUInt32Scalar(list, "u32", 4000000000u);
    AddInt16Scalar(list, "i16", -32768);
    AddSingleScalar(list, "single", 1.5f);
    AddDoubleScalar(list, "double", -2.25);
    const std::vector<std::uint16_t> row = {1, 2, 3};
    AddUInt16Matrix(list, "row", row, 3);
    // Two numbers per event: column j holds items 2j and 2j + 1.
    const std::vector<std::uint32_t> pairs = {10, 11, 20, 21, 30, 31};
    // The 3 counts events, that is columns; the flag asks for two rows, which gives a 2 by 3
    // matrix.
    AddUInt32Matrix(list, "pairs", pairs, 3, true);
    const std::vector<double> gains = {0.5, 0.25};
    AddDoubleMatrix(list, "gains", gains, 2);
    // Three names of at least 16 characters: a Latin-1 byte is its character, and a name longer
    // than 16 widens the matrix.
    const std::string_view names[] = {"Fp1\xB5", "ExactlySixteen16", "A name longer than 16"};
    EXPECT_TRUE(AddTextRows(list, "names", names, 16, Characters::Codepage::Undeclared));
    const std::string text = "free text";
    AddText(list, "text", text, Characters::Codepage::Undeclared);
    AddText(list, "none", "", Characters::Codepage::Undeclared);
    MatVarList none;
    // A struct without fields is still a value, 1 by 1, unlike the empty text above, which becomes
    // a 0 by 0 matrix.
    list.Append(MakeStruct("empty", none));
    MatVarPtr made = MakeStruct("All", list);
    ASSERT_NE(made, nullptr);
    // MakeStruct takes the variables over and leaves the list empty, so each has one owner and is
    // freed once.
    EXPECT_EQ(list.Size(), 0u);

    testsupport::TempDir dir;
    MatVarPtr all = WriteAndRead(dir, std::move(made));
    ASSERT_NE(all, nullptr);
    ExpectShape(all.get(), MAT_C_STRUCT, MAT_T_STRUCT, 1, 1);
    // The fields keep the order in which they were added to the list.
    EXPECT_EQ(FieldNames(all.get()), (std::vector<std::string>{"u16", "u32", "i16", "single", "double", "row", "pairs",
                                                               "gains", "names", "text", "none", "empty"}));
    ExpectShape(Field(all.get(), "u16"), MAT_C_UINT16, MAT_T_UINT16, 1, 1);
    EXPECT_EQ(Values<std::uint16_t>(Field(all.get(), "u16"))[0], 65535);
    ExpectShape(Field(all.get(), "u32"), MAT_C_UINT32, MAT_T_UINT32, 1, 1);
    EXPECT_EQ(Values<std::uint32_t>(Field(all.get(), "u32"))[0], 4000000000u);
    ExpectShape(Field(all.get(), "i16"), MAT_C_INT16, MAT_T_INT16, 1, 1);
    EXPECT_EQ(Values<std::int16_t>(Field(all.get(), "i16"))[0], -32768);
    ExpectShape(Field(all.get(), "single"), MAT_C_SINGLE, MAT_T_SINGLE, 1, 1);
    EXPECT_EQ(Values<float>(Field(all.get(), "single"))[0], 1.5f);
    ExpectShape(Field(all.get(), "double"), MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 1);
    EXPECT_EQ(Values<double>(Field(all.get(), "double"))[0], -2.25);
    ExpectShape(Field(all.get(), "row"), MAT_C_UINT16, MAT_T_UINT16, 1, 3);
    EXPECT_EQ(Values<std::uint16_t>(Field(all.get(), "row")), row);
    ExpectShape(Field(all.get(), "pairs"), MAT_C_UINT32, MAT_T_UINT32, 2, 3);
    EXPECT_EQ(Values<std::uint32_t>(Field(all.get(), "pairs")), pairs);
    ExpectShape(Field(all.get(), "gains"), MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 2);
    matvar_t* nameMatrix = Field(all.get(), "names");
    // The longest name has 21 characters and overrides the minimum of 16. The data type is
    // compared with itself, so this line is about class and size; the encoding is the subject of a
    // later test.
    ExpectShape(nameMatrix, MAT_C_CHAR, nameMatrix->data_type, 3, 21);
    EXPECT_EQ(CharRow(nameMatrix, 0), u"Fp1\u00B5");
    EXPECT_EQ(CharRow(nameMatrix, 1), u"ExactlySixteen16");
    EXPECT_EQ(CharRow(nameMatrix, 2), u"A name longer than 16");
    ExpectShape(Field(all.get(), "text"), MAT_C_CHAR, Field(all.get(), "text")->data_type, 1, text.size());
    EXPECT_EQ(CharRow(Field(all.get(), "text"), 0), u"free text");
    ExpectShape(Field(all.get(), "none"), MAT_C_CHAR, Field(all.get(), "none")->data_type, 0, 0);
    ExpectShape(Field(all.get(), "empty"), MAT_C_STRUCT, MAT_T_STRUCT, 1, 1);
    EXPECT_EQ(Mat_VarGetNumberOfFields(Field(all.get(), "empty")), 0u);
}

TEST(MatVar, AStructWithAFieldThatCouldNotBeMadeIsRefused)
{
    MatVarList list;
    // The failed field stands between two good ones, so the refusal has to hold for what was added
    // before it and for what came after.
    AddUInt16Scalar(list, "kept", 1);
    list.Append(nullptr);  // what a failed creation leaves
    AddUInt16Scalar(list, "after", 2);
    EXPECT_EQ(MakeStruct("Broken", list), nullptr);  // and nothing leaks
}

TEST(MatVar, TextsAreMatlabCharactersDecodedByTheOneRule)
{
    // Each text is decoded by the rule of its source's codepage; every unit is one character, and
    // a matrix holding one past ASCII is tagged UTF-16, which scipy decodes without a codec given;
    // an ASCII one stays 8-bit, as such files always were.
    struct Case {
        std::vector<std::string_view> texts;
        Characters::Codepage codepage;
        // The expected rows in UTF-16 units, without the NULs that pad the shorter ones.
        std::vector<std::u16string> rows;
        // The data type expected for the matrix as a whole: one character past ASCII in one row
        // makes the other rows 16-bit too.
        matio_types tag;
    };
    using Characters::Codepage;
    const Case cases[] = {
        {{"plain", "ab"}, Codepage::Undeclared, {u"plain", u"ab"}, MAT_T_UINT8},
        // Per text: a UTF-8 row and a Latin-1 row of one file each keep their characters.
        {{"Jos\xC3\xA9", "R\xE9ponse"}, Codepage::Undeclared, {u"Jos\u00E9", u"R\u00E9ponse"}, MAT_T_UTF16},
        {{"Jos\xC3\xA9"}, Codepage::Utf8, {u"Jos\u00E9"}, MAT_T_UTF16},
        // A declared codepage holds for every text, valid UTF-8 or not.
        {{"\xC3\xA9\x80"}, Codepage::Windows1252, {u"\u00C3\u00A9\u20AC"}, MAT_T_UTF16},
        {{"\xC3\xA9\x80"}, Codepage::Latin1, {u"\u00C3\u00A9\u0080"}, MAT_T_UTF16},
        // Past U+FFFF: U+FFFD, one unit, never a surrogate pair.
        {{"a\xF0\x9F\x98\x80"
          "b"},
         Codepage::Undeclared,
         {u"a\uFFFDb"},
         MAT_T_UTF16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.texts[0]));
        MatVarList list;
        // With a minimum width of 0 the longest row alone sets the number of columns.
        ASSERT_TRUE(AddTextRows(list, "t", c.texts, 0, c.codepage));
        MatVarPtr made = MakeStruct("S", list);
        ASSERT_NE(made, nullptr);
        matvar_t* t = Field(made.get(), "t");
        std::size_t width = 0;
        // The width counts decoded characters, not bytes: the UTF-8 name of 5 bytes takes 4
        // columns, and the 7 characters of its neighbour make that matrix 7 wide.
        for (const std::u16string& row : c.rows) width = std::max(width, row.size());
        ExpectShape(t, MAT_C_CHAR, c.tag, c.rows.size(), width);
        for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(CharRow(t, r), c.rows[r]);
    }
}

TEST(MatVar, EventTypeFieldsAreInCodeOrderAndNeverNameless)
{
    StimulationMap map;
    // The codes are added out of order on purpose; the fields are expected sorted by code: 1, 5,
    // 7, 300, 2003, 2005.
    map.Add(2003, "EventStim2003");
    map.Add(5, "trigger005");
    map.Add(300, "");
    // Two codes named alike, as a trigger and its stimulation often are: each keeps a field.
    map.Add(1, "Fixation");
    map.Add(2005, "Fixation");
    map.Add(7, "Fixation_2005");
    MatVarList list;
    AddEventTypeFields(map, Characters::Codepage::Undeclared, list);
    MatVarPtr types = MakeStruct("EventTypes", list);
    ASSERT_NE(types, nullptr);
    // A struct cannot tell two fields of one name apart, so a name already used gets its code
    // added until it is free. For code 2005, Fixation belongs to code 1 and Fixation_2005 to code
    // 7, which leads to Fixation_2005_2005. The empty name of code 300 becomes code300.
    EXPECT_EQ(FieldNames(types.get()), (std::vector<std::string>{"Fixation", "trigger005", "Fixation_2005", "code300",
                                                                 "EventStim2003", "Fixation_2005_2005"}));
    // The value of a field is its code, so the code can be read back even where the name was
    // altered.
    EXPECT_EQ(Values<std::uint16_t>(Field(types.get(), "code300"))[0], 300);
    EXPECT_EQ(Values<std::uint16_t>(Field(types.get(), "Fixation_2005"))[0], 7);
    EXPECT_EQ(Values<std::uint16_t>(Field(types.get(), "Fixation_2005_2005"))[0], 2005);
}

TEST(EventKindNames, NamesTheTwentyFiveKindsAndNothingElse)
{
    EXPECT_EQ(EventKindNames().size(), 25u);
    EXPECT_EQ(EventKindName(1000), "displayableSpecial");
    EXPECT_EQ(EventKindName(1017), "flowFixationRight");
    EXPECT_EQ(EventKindName(1024), "recordStep");
    // An unknown code gives an empty name, not an error.
    EXPECT_EQ(EventKindName(1500), "");
    EXPECT_EQ(EventKindName(999), "");
    EXPECT_EQ(EventKindNames().size(), 25u);  // a lookup never adds an entry
}

TEST(EventTables, MarkerTimesAreOneBasedFirstSampleAndSampleAfter)
{
    EventTable table;
    table.AppendMarker(7, 99, 1, 0);
    table.AppendMarker(8, 99, 0, 3);
    table.AppendMarker(9, 4, 10, 0);
    // The first time is the zero-based position plus 1, the second is that plus the length.
    // Position 99 with length 1 gives 100 and 101, with length 0 it gives 100 twice, and position
    // 4 with length 10 gives 5 and 15.
    EXPECT_EQ(table.time, (std::vector<std::uint32_t>{100, 101, 100, 100, 5, 15}));
    MatVarPtr made = MakeEventStruct(table, "Triggers");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FieldNames(made.get()), (std::vector<std::string>{"value", "time", "fseek"}));
    ExpectShape(Field(made.get(), "value"), MAT_C_UINT16, MAT_T_UINT16, 1, 3);
    ExpectShape(Field(made.get(), "time"), MAT_C_UINT32, MAT_T_UINT32, 2, 3);
    // Storage runs down the columns, so index 2 is the first row of the second column.
    EXPECT_EQ(Values<std::uint32_t>(Field(made.get(), "time"))[2], 100u);  // column 2: the second event
    ExpectShape(Field(made.get(), "fseek"), MAT_C_UINT32, MAT_T_UINT32, 1, 3);
    EXPECT_EQ(Values<std::uint32_t>(Field(made.get(), "fseek"))[1], 3u);
}

TEST(EventTables, ExtendedTablesSetFromEventsKeepTheirFieldOrderAndRowWidths)
{
    // Tables made with their event count and set row by row, as the eye tracker's file fills them.
    TransitionTable transitions(2);
    // Row 0 is never set, which lets the checks below see what an untouched row holds: zeros and
    // an empty name.
    transitions.SetEvent(1, 1007, 10, 20, 4);
    transitions.SetTransition(1, "mouse", 1007, 500, 1, 'L', 320, 240);
    DisplayableTable displayables(1);
    displayables.SetEvent(0, 1001, 1, 9, 0);
    DisplayableNumbers numbers;
    numbers.frameDuration = 16;
    numbers.bottomRect = 768;
    // Both texts are longer than their rows, 60 characters for 50 and 300 for 256, and are
    // expected to be cut, not to widen the matrix as channel names do.
    displayables.SetDisplayable(0, numbers, std::string(60, 'n'), std::string(300, 'p'));
    SequenceTable sequences(2);
    sequences.SetSequence(0, 3, "block");
    // A UTF-8 name cut at its row's width is cut before the character the width falls inside,
    // so that the row stays UTF-8 and keeps its characters.
    sequences.SetSequence(1, 4, std::string(49, 'n') + "\xC3\xA9");
    FixationSaccadeTable fixations(1);
    fixations.SetPositions(0, 1.5, 2.5, 3.5, 4.5);
    transitions.SetEvent(5, 1, 1, 1, 1);  // a row past the end is ignored

    MatVarPtr t = MakeEventStruct(transitions);
    MatVarPtr d = MakeEventStruct(displayables);
    MatVarPtr s = MakeEventStruct(sequences);
    MatVarPtr f = MakeEventStruct(fixations, "FixationSaccadesLeft");
    ASSERT_TRUE(t && d && s && f);
    // The tables share the fields value, time and fseek at the front, and their own fields follow
    // in a fixed order that readers of the struct will see.
    EXPECT_EQ(FieldNames(t.get()), (std::vector<std::string>{"value", "time", "fseek", "name", "typeAsked", "timeout",
                                                             "nbEvents", "stopAttribute", "posX", "posY"}));
    EXPECT_EQ(FieldNames(d.get()), (std::vector<std::string>{"value", "time", "fseek", "frameDuration", "frameNb",
                                                             "framePlayed", "frameFirst", "leftRect", "topRect",
                                                             "rightRect", "bottomRect", "name", "relativePath"}));
    EXPECT_EQ(FieldNames(s.get()), (std::vector<std::string>{"value", "time", "fseek", "index", "name"}));
    EXPECT_EQ(FieldNames(f.get()), (std::vector<std::string>{"value", "time", "fseek", "startPos", "endPos"}));

    matvar_t* names = Field(t.get(), "name");
    // The name column is 50 wide whatever it holds, even for the five letters of mouse.
    ExpectShape(names, MAT_C_CHAR, MAT_T_UINT8, 2, 50);
    EXPECT_EQ(CharRow(names, 0), u"");
    EXPECT_EQ(CharRow(names, 1), u"mouse");
    // The first pair belongs to the untouched row and the second to the event from 10 to 20.
    EXPECT_EQ(Values<std::uint32_t>(Field(t.get(), "time")), (std::vector<std::uint32_t>{0, 0, 10, 20}));
    EXPECT_EQ(Values<std::uint16_t>(Field(t.get(), "stopAttribute"))[1], 'L');
    ExpectShape(Field(t.get(), "timeout"), MAT_C_UINT32, MAT_T_UINT32, 1, 2);
    EXPECT_EQ(CharRow(Field(d.get(), "name"), 0), std::u16string(50, u'n'));
    ExpectShape(Field(d.get(), "relativePath"), MAT_C_CHAR, MAT_T_UINT8, 1, 256);
    EXPECT_EQ(CharRow(Field(d.get(), "relativePath"), 0), std::u16string(256, u'p'));
    EXPECT_EQ(Values<std::uint16_t>(Field(d.get(), "bottomRect"))[0], 768);
    EXPECT_EQ(CharRow(Field(s.get(), "name"), 0), u"block");
    // The name has 49 + 2 = 51 bytes for 50 columns. Keeping 50 would leave half of the last
    // character, so the row stops at 49.
    EXPECT_EQ(CharRow(Field(s.get(), "name"), 1), std::u16string(49, u'n'));
    // One event gives one column, with the two coordinates of its position below each other.
    ExpectShape(Field(f.get(), "startPos"), MAT_C_DOUBLE, MAT_T_DOUBLE, 2, 1);
    EXPECT_EQ(Values<double>(Field(f.get(), "endPos")), (std::vector<double>{3.5, 4.5}));
}

TEST(MatParams, HeaderValuesBecomeFixedClassesAndValNaNFollowsTheSampleType)
{
    struct Case {
        std::int32_t format;
        double interval;
        std::int32_t orientation;
        double valNaN;
        // One million divided by the interval and rounded: 500 gives 2000, and 1024 gives
        // 976.5625, which becomes 977. An interval of 0 gives a rate of 0 in place of a division
        // by zero.
        double rate;
        matio_classes valNaNClass;  // MAT_C_EMPTY: no "valNaN" field
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {0, 500.0, 0, -32768.0, 2000.0, MAT_C_INT16},
        {1, 1024.0, 1, nan, 977.0, MAT_C_SINGLE},
        {2, 1000.0, -1, nan, 1000.0, MAT_C_DOUBLE},
        {-1, 0.0, 0, 0.0, 0.0, MAT_C_EMPTY},  // no interval: no rate; unknown type: no fill value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        // The console is declared before the recording that is built on it, so it is destroyed
        // after it.
        RunContext console;
        Brainamp recording(console);
        BrainampVhdr& header = recording.myVhdr;
        header.binaryFormat = static_cast<SampleType>(c.format);
        header.samplingInterval = c.interval;
        header.dataOrientation = static_cast<Orientation>(c.orientation);
        header.dataType = DomainType::TimeDomain;
        header.nbOfChannels = 3;
        header.nbOfSamples = 1234;
        header.channelNames = {"Fp1", "ExactlySixteen16", "SeventeenLetters!"};
        header.channelGains = {0.1, 0.5, 10.0};
        Recording model;
        ToRecording(recording, "rec.eeg", "rec.raw", model);
        // Set after the conversion, so that ToRecording cannot replace the value under test.
        model.missingValue = c.valNaN;
        MatVarPtr params = MakeParamsStruct(model);
        ASSERT_NE(params, nullptr);
        std::vector<std::string> expected = {"binaryFormat",      "dataOrientation", "dataType",     "segmentationType",
                                             "segmentDataPoints", "samplingRate",    "nbOfChannels", "nbOfSamples"};
        // The fill value has its place between the sample count and the channel names. For an
        // unknown sample type the field is absent altogether, not present with a zero.
        if (c.valNaNClass != MAT_C_EMPTY) expected.push_back("valNaN");
        expected.insert(expected.end(), {"channelNames", "channelGains"});
        EXPECT_EQ(FieldNames(params.get()), expected);
        // The number is stored unsigned in 16 bits, so the format -1 reads back as 65535; the
        // orientation below follows the same rule.
        EXPECT_EQ(Values<std::uint16_t>(Field(params.get(), "binaryFormat"))[0], static_cast<std::uint16_t>(c.format));
        EXPECT_EQ(Values<std::uint16_t>(Field(params.get(), "dataOrientation"))[0],
                  static_cast<std::uint16_t>(c.orientation));
        EXPECT_EQ(Values<double>(Field(params.get(), "samplingRate"))[0], c.rate);
        ExpectShape(Field(params.get(), "nbOfSamples"), MAT_C_UINT32, MAT_T_UINT32, 1, 1);
        EXPECT_EQ(Values<std::uint32_t>(Field(params.get(), "nbOfSamples"))[0], 1234u);
        if (c.valNaNClass == MAT_C_INT16) {
            EXPECT_EQ(Values<std::int16_t>(Field(params.get(), "valNaN"))[0], -32768);
        } else if (c.valNaNClass == MAT_C_SINGLE) {
            // NaN is unequal even to itself, so it is tested with isnan and not compared.
            EXPECT_TRUE(std::isnan(Values<float>(Field(params.get(), "valNaN"))[0]));
        } else if (c.valNaNClass == MAT_C_DOUBLE) {
            EXPECT_TRUE(std::isnan(Values<double>(Field(params.get(), "valNaN"))[0]));
        }
        if (c.valNaNClass != MAT_C_EMPTY) {
            EXPECT_EQ(Field(params.get(), "valNaN")->class_type, c.valNaNClass);
        }
        matvar_t* names = Field(params.get(), "channelNames");
        // As wide as the longest name: no name is cut.
        ExpectShape(names, MAT_C_CHAR, MAT_T_UINT8, 3, 17);
        EXPECT_EQ(CharRow(names, 0), u"Fp1");
        EXPECT_EQ(CharRow(names, 1), u"ExactlySixteen16");
        EXPECT_EQ(CharRow(names, 2), u"SeventeenLetters!");
        ExpectShape(Field(params.get(), "channelGains"), MAT_C_DOUBLE, MAT_T_DOUBLE, 1, 3);
        EXPECT_EQ(Values<double>(Field(params.get(), "channelGains"))[2], 10.0);
    }
}

TEST(MatParams, TheFirstNumberAFieldCannotHoldIsNamed)
{
    // In the order of the checks: the sample count, the segment length, then the events.
    const struct {
        std::uint64_t samples;
        std::int64_t segmentDataPoints;
        // Empty when no event time is out of range.
        std::optional<std::int64_t> eventEnd;
        std::string expected;
    } cases[] = {
        {4294967295u, 0, std::nullopt, ""},
        {4294967296u, -1, 4294967300, "nbOfSamples 4294967296"},
        {10, -1, 4294967300, "segmentDataPoints -1"},
        {10, 0, -4, "time -4"},
    };
    // The limit is the largest 32-bit unsigned number: 4294967295 samples fit and one more does
    // not. The second case breaks all three rules and the third breaks two, yet just the first in
    // order is named.
    for (const auto& c : cases) {
        Recording recording;
        recording.samples = c.samples;
        recording.segmentDataPoints = c.segmentDataPoints;
        recording.eventEndOutOfRange = c.eventEnd;
        EXPECT_EQ(FieldOutOfRange(recording), c.expected);
        testsupport::CaptureStdout capture;
        RunContext console;
        // A recording that fits gives true and prints nothing; one that does not gives false and a
        // message ending in the same text FieldOutOfRange returned.
        EXPECT_EQ(FieldsFitMatFile(console, recording), c.expected.empty());
        const std::string said = capture.Finish();
        if (c.expected.empty())
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(" : " + c.expected + "\n"), std::string::npos) << said;
    }
    // A format without a MAT layout (one a reader added without its row) writes nothing.
    testsupport::TempDir dir;
    Recording unknown;
    // The cast makes a format value that stands for no known source.
    unknown.format = static_cast<SourceFormat>(0xFF);
    RunContext console;
    EXPECT_FALSE(SaveMatFile(console, unknown, dir / "none.mat"));
    // The refusal has to come before the file is created, so that no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.mat"));
}

TEST(MatParams, RoundingIsHalfAwayFromZeroWithinThe32BitRange)
{
    EXPECT_EQ(RoundHalfAway(976.5625), 977.0);
    // Halves go away from zero on both sides, so 2.5 gives 3 and not the even neighbour 2.
    EXPECT_EQ(RoundHalfAway(2.5), 3.0);
    EXPECT_EQ(RoundHalfAway(-2.5), -3.0);
    // Results beyond the range stop at 2147483647, the largest signed 32-bit number.
    EXPECT_EQ(RoundHalfAway(1e12), 2147483647.0);
    // One million divided by 1e-9 is 1e15, so the same limit applies to a rate.
    EXPECT_EQ(SamplingRate(1e-9), 2147483647.0);
    // A negative interval is divided like a positive one and keeps its sign; it is not treated
    // like 0.
    EXPECT_EQ(SamplingRate(-1000.0), -1000.0);
}
