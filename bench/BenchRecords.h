#pragma once

// Records as a scan of a large disk gives them, made up in memory for the benchmarks: names of
// several shapes in a few folders, sizes spread over orders of magnitude, times over 25 years.

#include "core/FileRecord.h"

#include <QByteArray>

#include <iterator>
#include <memory>
#include <random>
#include <vector>

namespace bench {

inline const char* const kWords[] = {
    "Report", "holiday", "Invoice", "scan",    "Budget",    "notes", "Résumé", "draft", "Final",
    "backup", "photo",   "Müller",  "meeting", "Übersicht", "plan",  "copy",   "data",  "export"};
inline const char* const kExts[] = {".jpg", ".JPG", ".png", ".pdf",    ".docx", ".txt", ".mp4",
                                    ".cpp", ".h",   "",     ".tar.gz", ".xlsx", ".mp3", ".NEF"};
inline const char* const kFolders[] = {
    "/home/ana/Pictures/2019/Summer/",     "/home/ana/Documents/Work/",
    "/home/ana/src/veskora/src/explorer/", "/media/usb/DCIM/100CANON/",
    "/home/ana/Music/Various Artists/",    "/srv/share/Projekte/Ablage/"};

// `count` records, the same ones on every run. With `oddities`, now and then a name with a
// comma, a quote or bytes that are not UTF-8, and one record in ten digested.
inline std::vector<std::unique_ptr<TFileRecord>> MakeRecords(int count, bool oddities) {
  std::mt19937_64 random(20240611);
  std::vector<std::unique_ptr<TFileRecord>> records;
  records.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    QByteArray name;
    switch (random() % 4) {
      case 0:
        name = "IMG_" + QByteArray::number(qulonglong(random() % 100000)).rightJustified(5, '0');
        break;
      case 1:
        name = "DSC" + QByteArray::number(qulonglong(random() % 100000));
        break;
      default: {
        const int words = 1 + int(random() % 3);
        for (int w = 0; w < words; ++w) {
          if (w) name += random() % 2 ? " " : "_";
          name += kWords[random() % std::size(kWords)];
        }
        if (random() % 2) name += " (" + QByteArray::number(qulonglong(random() % 50)) + ")";
      }
    }
    if (oddities) {
      switch (random() % 100) {
        case 0:
          name += ", \"final\"";
          break;
        case 1:
          name += "\xff\xfe";
          break;
        default:
          break;
      }
    }
    name += kExts[random() % std::size(kExts)];
    auto record = MakeFileRecord(QByteArray(kFolders[random() % std::size(kFolders)]) + name);
    record->Size = qint64(random() % 1000) << (random() % 32);
    record->Modified = 946684800000 + qint64(random() % 800000000000);
    record->Created =
        random() % 10 ? record->Modified - qint64(random() % 1000000000) : kUnknownTime;
    record->Accessed = record->Modified + qint64(random() % 1000000000);
    if (oddities && random() % 10 == 0) {
      TDigest digest;
      for (auto& byte : digest) byte = std::uint8_t(random());
      record->SetDigest(digest);
    }
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace bench
