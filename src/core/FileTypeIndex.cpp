/*
 * Builds the extension index from a fixed table and looks up the category of an extension. Each
 * table row pairs a category number with dot-prefixed, lower-case extensions, and
 * FillFileTypeIndex adds them in table order. FileTypeOf asks the index, tries once more in lower
 * case when the extension has capitals, and turns a miss, or a category outside [0,
 * kFileTypeCount), into 0.
 */
#include "core/FileTypeIndex.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

struct TCategoryTable {
  int Category;
  std::initializer_list<const char*> Extensions;
};

}  // namespace

void FillFileTypeIndex(TFileTypeIndex& index) {
  static const TCategoryTable kTable[] = {
      {1, {".doc",   ".docx", ".wpd",  ".wps", ".ans", ".mcw", ".rtf", ".olk",  ".pab",
           ".txt",   ".xls",  ".xlsx", ".xlw", ".xll", ".xla", ".xlt", ".csv",  ".wks",
           ".wk4",   ".wk3",  ".wk1",  ".wq1", ".dbf", ".iqy", ".dqy", ".oqy",  ".rqy",
           ".ppt",   ".pptx", ".pps",  ".pot", ".pre", ".ppa", ".htm", ".html", ".stm",
           ".shtml", ".ps",   ".pdf",  ".url", ".odt", ".ods", ".odp", ".md",   ".epub"}},
      {0, {".log", ".dat"}},
      {2, {".bmp",  ".exif", ".gif", ".img", ".jpg", ".jpeg", ".jpe",  ".pbm", ".pcx",  ".pic",
           ".pict", ".png",  ".raw", ".rle", ".tga", ".tif",  ".tiff", ".nef", ".heic", ".heif",
           ".webp", ".avif", ".svg", ".cr2", ".cr3", ".arw",  ".dng",  ".orf", ".rw2",  ".raf"}},
      {4,
       {".mp3", ".wav", ".aif", ".aiff", ".au", ".m4a", ".ra", ".ram", ".wma", ".flac", ".opus",
        ".ogg"}},
      {3, {".avi", ".mp4",  ".m2v", ".flv", ".m4e", ".mov",  ".moov", ".movie",
           ".mpg", ".mpeg", ".qt",  ".rm",  ".rmv", ".rmvb", ".swf",  ".ts",
           ".wmv", ".divx", ".3gp", ".aff", ".mkv", ".webm", ".m4v"}},
      {5, {".ace", ".arc", ".arj", ".bz",   ".bzip", ".cab", ".gz",  ".gzip", ".jar",
           ".lha", ".rar", ".tar", ".zip",  ".zoo",  ".dbx", ".mbx", ".mbox", ".pst",
           ".ost", ".box", ".eml", ".emlx", ".7z",   ".xz",  ".zst", ".deb",  ".rpm"}},
  };
  // Adds the rows in table order, each extension with its row's category; ".log" and ".dat" are
  // added with category 0.
  for (const TCategoryTable& row : kTable) {
    for (const char* ext : row.Extensions) index.Add(ext, row.Category);
  }
}

int FileTypeOf(const TFileTypeIndex& index, std::string_view ext) {
  // A negative value is taken as a miss, both here and after the lower-case retry.
  int category = index.ValueOf(ext);
  // Cameras and Windows programs write ".JPG" and ".Txt"; the table holds lower case only, so
  // a name with capitals is looked up once more in lower case (ASCII: every extension of the
  // table is). An extension too long for the buffer is in no table.
  if (category < 0 &&
      std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    // Left uninitialised: only the first ext.size() bytes are written and then read.
    std::array<char, 16> lower;
    // An extension of more than 16 bytes, such as ".ABCDEFGHIJKLMNOPQ", gives 0 without a look-up.
    // A lower-case one that long still went through the first look-up.
    if (ext.size() > lower.size()) return 0;
    std::transform(ext.begin(), ext.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    category = index.ValueOf(std::string_view(lower.data(), ext.size()));
  }
  // Any value the index gives outside the known categories falls back to 0, as a miss does.
  return category < 0 || category >= kFileTypeCount ? 0 : category;
}
