#pragma once
// The fields of a multipart/form-data body, read in one pass without regular expressions
// (httplib's reader runs one case-blind regex per part, which cost more than the rest of a
// request's parsing together).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The boundary named by a Content-Type value ("multipart/form-data; boundary=..."), unquoted;
// nullopt when there is none or it is not a valid boundary (1 to 70 characters).
std::optional<std::string> MultipartBoundary(std::string_view contentType);

// Every part's name and content, in body order (a file part gives its bytes); nullopt when the
// body is not a well-formed form with that boundary: no opening or closing delimiter, a part
// without a "form-data" disposition or without a quoted name.
std::optional<FormFields> ParseMultipartForm(std::string_view body, std::string_view boundary);

}  // namespace server
