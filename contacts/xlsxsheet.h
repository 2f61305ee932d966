#pragma once

#include "contacts/sheetfile.h"

#include <string_view>

// An .xlsx file's sheet read as a stream: the archive's parts taken with liborcus's ZIP
// reader and its XML parser run over them, each cell put into its row as it comes. Only
// what the import needs is read: the names of the sheets, the shared strings and the one
// sheet asked for.
namespace xlsxsheet {

// The sheet at `index` of the file's bytes (no rows when there is no such sheet) and the
// names of all its sheets; rows after `maxRows` are not read. Throws std::exception when
// the bytes are no such file or a part it names is missing.
sheetfile::Sheet read(std::string_view bytes, qsizetype index, qsizetype maxRows);

}  // namespace xlsxsheet
