#!/usr/bin/env bash
# Checks that every C++ file under src/, tests/ and bench/ is formatted as the repository's
# .clang-format asks, and lists the files that are not. Other releases of clang-format lay out
# the same style differently, so the check runs only with the release the style was set with
# (14, as Debian 12 ships it) and refuses any other rather than report differences that are not
# ours. To fix a file: clang-format-14 -i FILE.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wanted_major=14

veskora_clang_format() {
  local tool
  for tool in "clang-format-$wanted_major" clang-format; do
    if command -v "$tool" >/dev/null 2>&1 &&
       "$tool" --version | grep -Eq "clang-format version $wanted_major\."; then
      echo "$tool"
      return 0
    fi
  done
  echo "format: clang-format $wanted_major is needed (scripts/setup.sh installs it); found:" \
    "$(clang-format --version 2>/dev/null || echo none)" >&2
  return 1
}

tool=$(veskora_clang_format)
cd "$root"
mapfile -d '' files < <(find src tests bench -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.cc' \) -print0 | sort -z)
# One run over all files: --dry-run reports each place that would change as
# "FILE:LINE:COL: warning: ...", and says nothing about a file that is formatted.
status=0
report=$("$tool" --style=file --dry-run "${files[@]}" 2>&1) || status=$?
if [ "$status" -ne 0 ]; then
  echo "format: $tool failed (exit code $status):" >&2
  echo "$report" | grep -Ev '^ ' >&2
  exit 1
fi
mapfile -t bad < <(echo "$report" | sed -nE 's/^(.+):[0-9]+:[0-9]+: warning: .*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "format: these files differ from .clang-format ($tool -i FILE fixes them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: ${#files[@]} files formatted as .clang-format asks ($("$tool" --version))"
