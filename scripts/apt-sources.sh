#!/usr/bin/env bash
# Reads apt's source lists under a root folder (default /) in both layouts apt accepts: one-line
# entries in sources.list and sources.list.d/*.list, deb822 paragraphs in sources.list.d/*.sources.
# Absent files are not an error: a fresh machine may have any one of them, or none.
#
#   apt-sources.sh [--root DIR] mirror     the Debian mirror serving bookworm main (empty if none)
#   apt-sources.sh [--root DIR] signed-by  the keyring that mirror's entry names (may be empty)
#   apt-sources.sh [--root DIR] has-src    exit 0 when a deb-src entry for bookworm main exists
#   apt-sources.sh [--root DIR] entries    every entry, one a line: type uri suite components signed-by
set -euo pipefail

root=/
if [ "${1:-}" = "--root" ]; then
  root="$2"
  shift 2
fi
what="${1:-mirror}"
etc="${root%/}/etc/apt"

# One line per (type, uri, suite): type TAB uri TAB suite TAB components TAB signed-by.
entries() {
  local files=()
  [ -f "$etc/sources.list" ] && files+=("$etc/sources.list")
  local f
  for f in "$etc"/sources.list.d/*.list; do [ -f "$f" ] && files+=("$f"); done
  [ ${#files[@]} -gt 0 ] && awk '
    { sub(/#.*/, "") }
    NF == 0 { next }
    {
      line = $0
      signed = ""
      # Options sit in brackets after the type and may hold spaces: [ arch=amd64 signed-by=/k ].
      if (match(line, /\[[^]]*\]/)) {
        opts = substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
        n = split(opts, o, /[[:space:]]+/)
        for (i = 1; i <= n; i++) if (o[i] ~ /^signed-by=/) signed = substr(o[i], 11)
      }
      n = split(line, w, /[[:space:]]+/)
      k = 0
      for (i = 1; i <= n; i++) if (w[i] != "") f[++k] = w[i]
      if (k < 3 || (f[1] != "deb" && f[1] != "deb-src")) next
      comps = ""
      for (i = 4; i <= k; i++) comps = comps (comps == "" ? "" : " ") f[i]
      printf "%s\t%s\t%s\t%s\t%s\n", f[1], f[2], f[3], comps, signed
    }' "${files[@]}"
  for f in "$etc"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush(   t, u, s, nt, nu, ns, i, j, l) {
        if (types != "" && uris != "" && suites != "" && tolower(enabled) != "no") {
          nt = split(types, t, /[[:space:]]+/); nu = split(uris, u, /[[:space:]]+/)
          ns = split(suites, s, /[[:space:]]+/)
          for (i = 1; i <= nt; i++) for (j = 1; j <= nu; j++) for (l = 1; l <= ns; l++)
            if (t[i] != "" && u[j] != "" && s[l] != "")
              printf "%s\t%s\t%s\t%s\t%s\n", t[i], u[j], s[l], comps, signed
        }
        types = uris = suites = comps = signed = enabled = ""
      }
      function value(line) { sub(/^[^:]*:[[:space:]]*/, "", line); sub(/[[:space:]]+$/, "", line); return line }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]/ { next }   # continuation lines (an embedded key) carry nothing we read
      {
        field = tolower($0); sub(/:.*/, "", field)
        if (field == "types") types = value($0)
        else if (field == "uris") uris = value($0)
        else if (field == "suites") suites = value($0)
        else if (field == "components") comps = value($0)
        else if (field == "signed-by") signed = value($0)
        else if (field == "enabled") enabled = value($0)
      }
      END { flush() }' "$f"
  done
  return 0
}

# The entries that serve Debian 12 itself with its main component (not security, not backports).
main_entries() { # type
  entries | awk -F'\t' -v type="$1" '$1 == type && $3 == "bookworm" && (" " $4 " ") ~ / main /'
}

case "$what" in
  entries) entries ;;
  mirror) main_entries deb | awk "NR == 1" | cut -f2 | sed 's:/*$::' ;;
  signed-by) main_entries deb | awk "NR == 1" | cut -f5 ;;
  has-src) [ -n "$(main_entries deb-src | awk "NR == 1")" ] ;;
  *) echo "uso: apt-sources.sh [--root DIR] mirror|signed-by|has-src|entries" >&2; exit 2 ;;
esac
