/*
 * Checks the pieces JSON output is built from: JsonString and JsonNumber turn values into JSON
 * text, and JsonWriter places such finished text in an indented layout of nested objects and
 * arrays. Because the writer is handed text and not values, quoting is done before Add is called.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>

#include "text/Json.h"

namespace {

TEST(JsonString, EscapesWhatJsonForbidsAndKeepsEveryByte)
{
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"plain text", "\"plain text\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nend\r\ttab", "\"line\\nend\\r\\ttab\""},
        {std::string("nul\0bell\a", 9), "\"nul\\u0000bell\\u0007\""},
        {"\xC2\xB5V caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"\xC2\xB5V caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Bytes of no valid UTF-8 sequence, one by one: a Latin-1 name, a cut sequence, an
        // overlong form, a surrogate, a lone continuation byte.
        {"caf\xE9", "\"caf\\u00e9\""},
        {"\xE2\x82", "\"\\u00e2\\u0082\""},
        {"\xC0\xAF", "\"\\u00c0\\u00af\""},
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},
        {"\x80x", "\"\\u0080x\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.bytes), c.json) << c.bytes;
}

TEST(JsonNumber, SameInEveryLocaleAndNullWhenNotFinite)
{
    // A locale with a decimal comma, where the system offers one.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(JsonNumber(0.25), "0.25");
    EXPECT_EQ(JsonNumber(1234567.5), "1234567.5");
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(JsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
    // The largest 64-bit number has to stay an integer; as a double it would be rounded to
    // 18446744073709551616.
    EXPECT_EQ(JsonNumber(std::uint64_t{18446744073709551615u}), "18446744073709551615");
}

TEST(JsonWriter, LaysOutNestedObjectsAndArrays)
{
    JsonWriter json;
    json.Open('{');
    // The value comes first and the name second; inside an array the name is left out.
    json.Add(JsonString("x"), "name");
    json.Open('[', "empty");
    json.Close();
    json.Open('[', "list");
    json.Add(JsonNumber(std::uint64_t{1}));
    json.Open('{');
    json.Add("null", "a");
    json.Close();
    json.Close();
    json.Close();
    EXPECT_EQ(json.Text(),
              "{\n  \"name\": \"x\",\n  \"empty\": [],\n  \"list\": [\n    1,\n    {\n      \"a\": null\n"
              "    }\n  ]\n}\n");
}

}  // namespace
