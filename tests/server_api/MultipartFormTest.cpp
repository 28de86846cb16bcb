// The request forms the API reads itself: well-formed bodies give every part in order, and
// anything malformed is refused as a whole rather than read in part.
#include <gtest/gtest.h>

#include "server/api/MultipartForm.h"

namespace {

using server::FormFields;
using server::MultipartBoundary;
using server::ParseMultipartForm;

// The parameter name is matched in any letter case but as a whole word, so BOUNDARY counts and
// xboundary does not. Quotes let the value hold a semicolon or a space, and are not part of the
// result.
TEST(MultipartFormTest, BoundaryComesFromTheContentType) {
  struct Case {
    const char* contentType;
    // nullopt means no usable boundary was found, which covers a missing, empty or unclosed value.
    std::optional<std::string> boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc123", "abc123"},
      {"multipart/form-data; boundary=\"a;b c\"", "a;b c"},
      {"multipart/form-data;boundary=XyZ", "XyZ"},
      {"multipart/form-data; charset=utf-8; BOUNDARY=q", "q"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"unclosed", std::nullopt},
      {"multipart/form-data; xboundary=abc", std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.contentType);
    EXPECT_EQ(MultipartBoundary(k.contentType), k.boundary);
  }
  // The two sides of the length limit: 70 characters are accepted, 71 are refused.
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" + std::string(70, 'b')), std::string(70, 'b'));
  EXPECT_EQ(MultipartBoundary("multipart/form-data; boundary=" + std::string(71, 'b')), std::nullopt);
}

// The bodies are parsed with the boundary B, so "--B" at the start of a line separates parts and
// "--B--" ends the form. Text before the first delimiter and after the closing one is dropped.
TEST(MultipartFormTest, WellFormedBodiesGiveEveryPartInOrder) {
  struct Case {
    const char* what;
    std::string body;
    // An ordered list of name and value pairs, not a map: the comparison checks order as well, and
    // a repeated name keeps both values. In the value "x\r\n--C\r\n-B\r\ny--B" the last "--B" is
    // data because it follows a y rather than a line end; the line end just before a real
    // delimiter is not part of the value.
    FormFields fields;
  } cases[] = {
      {"two fields",
       "--B\r\nContent-Disposition: form-data; name=\"uid\"\r\n\r\nabc\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"money\"\r\n\r\n3000\r\n--B--\r\n",
       {{"uid", "abc"}, {"money", "3000"}}},
      {"no parts", "--B--\r\n", {}},
      {"preamble, header case, padding after a delimiter, an epilogue",
       "ignored\r\n--B  \r\ncontent-disposition: FORM-DATA; name=\"a\"\r\nContent-Type: text/plain\r\n\r\n1\r\n--B--junk",
       {{"a", "1"}}},
      {"empty value, a value holding line ends and other dashes",
       "--B\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nx\r\n--C\r\n-B\r\ny--B\r\n--B--",
       {{"e", ""}, {"t", "x\r\n--C\r\n-B\r\ny--B"}}},
      {"a file part gives its bytes under its name",
       "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.bin\"\r\n\r\n\x01\x02\r\n--B--",
       {{"file", "\x01\x02"}}},
      {"filename first, name after",
       "--B\r\nContent-Disposition: form-data; filename=\"n.txt\"; name=\"f\"\r\n\r\nz\r\n--B--",
       {{"f", "z"}}},
      {"repeated names are all kept, in order",
       "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\n1\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"k\"\r\n\r\n2\r\n--B--",
       {{"k", "1"}, {"k", "2"}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto got = ParseMultipartForm(k.body, "B");
    // Stops the test before an empty optional is dereferenced; the cases after a failing one are
    // then not run.
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, k.fields);
  }
}

// One bad part spoils the form, even when the text before it could be read. For "x\r\n--Bx" the
// parser neither keeps the line as data nor takes it as a delimiter: it refuses the body.
TEST(MultipartFormTest, MalformedBodiesAreRefusedWhole) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"the boundary never appears", "garbage without parts"},
      {"no closing delimiter", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"},
      {"a part cut off in its headers", "--B\r\nContent-Disposition: form-data; name=\"a\""},
      {"a part without a disposition", "--B\r\nContent-Type: text/plain\r\n\r\n1\r\n--B--"},
      {"a disposition that is not form-data", "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\n1\r\n--B--"},
      {"form-data run into another word", "--B\r\nContent-Disposition: form-dataX; name=\"a\"\r\n\r\n1\r\n--B--"},
      {"a name without quotes", "--B\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--B--"},
      {"only a filename", "--B\r\nContent-Disposition: form-data; filename=\"a\"\r\n\r\n1\r\n--B--"},
      {"text after a delimiter on its line", "--B oops\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--"},
      {"a line of a value beginning with the delimiter",
       "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--Bx\r\n--B--"},
      {"another boundary", "--C\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--C--"},
      {"empty body", ""},
  };
  for (const auto& k : cases) {
    // Names the case in a failure message, as the check itself is the same line for each body.
    SCOPED_TRACE(k.what);
    // nullopt is a refusal and differs from an empty list, which is the valid result for a form
    // with no parts ("--B--").
    EXPECT_EQ(ParseMultipartForm(k.body, "B"), std::nullopt);
  }
  EXPECT_EQ(ParseMultipartForm("--\r\n\r\n--", ""), std::nullopt);
}

}  // namespace
