#!/usr/bin/env bash
# Fails when a source holds a character whose IBM-943 bytes differ from its
# CP932 bytes (the compiler's execution charset versus the system's).
set -euo pipefail
root="$1"
pattern='\x{2116}|\x{2121}|[\x{2160}-\x{2169}]|\x{3231}|\x{a2}|\x{a3}|\x{ac}|\x{7f}'
dirs=()
for d in lib game tools tests bench fuzz examples; do [ -d "$root/$d" ] && dirs+=("$root/$d"); done
found="$(LC_ALL=C.UTF-8 grep -rnP --include='*.cpp' --include='*.h' --include='*.c' "$pattern" "${dirs[@]}" || true)"
if [ -n "$found" ]; then
  echo "$found"
  echo "these characters encode differently in CP932 and IBM-943; write them as byte escapes"
  exit 1
fi
echo "sources are clean"
