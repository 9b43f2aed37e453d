#pragma once

#include "core/FileRecord.h"

#include <QLocale>
#include <Qt>

#include <memory>
#include <span>
#include <vector>

// The order of the file list's rows by one column, as a permutation: result[newRow] = oldRow.
//
// Text columns (Name, Type, Path) compare case-insensitively by the locale's collation; Hash
// compares the digests' bytes, which is the order its hexadecimal text has under the collation
// (rows without a digest first); the times and the size compare as signed 64-bit numbers (an
// unknown time is the smallest); Group brings each copy group's rows together, groups in their
// number's order and rows in no group after all of them (so before them when descending), and
// within a group the kept copy first in both directions; any other column compares equal. Rows
// that compare equal keep their current relative order in both directions.
//
// Budget: a million names in about 2 s on two cores. Every text gets one case-blind collation
// key per sort, made on as many threads as there are cores into one byte block per thread, and
// only the keys' bytes are compared while sorting.
std::vector<int> FileListSortOrder(std::span<const std::unique_ptr<TFileRecord>> records,
                                   int column, Qt::SortOrder order,
                                   const QLocale& locale = QLocale());

// The locale whose collation orders the list's text. The C locale has no collation of its own
// (it would order by code point), so it is replaced by a neutral English one.
QLocale CollationLocale(const QLocale& locale);
