#pragma once

// Digests remembered between runs of the program, timed across real runs: the benchmark starts
// itself again as a child that opens the window, lists a tree flat and presses "Show Hashes".

// The child's side, when the arguments start with kShowHashesRun: `--show-hashes-run TREE
// [FILE]`. Prints one line, "run SECONDS ROWS DIGESTED HASH" (HASH: FILE's digest as listed,
// "-" without FILE), and returns the exit code.
inline constexpr char kShowHashesRun[] = "--show-hashes-run";
int ShowHashesRun(int argc, char** argv);

// The parent's side: in a cache folder of its own, a first run (every file read and
// remembered) and a second, in three rounds each with a new cache; the best second run must
// take at most 5 % of the best first and at most 0.1 x `md5sumSeconds` (md5sum over the same
// files, page cache warm, in the same run). Then one file changed: one more run must read it
// again and show md5sum's digest of it. The file is one the
// benchmark adds to TREE for this and removes afterwards; with TREE read-only that part is
// skipped with a line.
void BenchRememberedDigests(const char* tree, double md5sumSeconds);
