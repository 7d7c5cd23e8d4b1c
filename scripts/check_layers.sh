#!/usr/bin/env bash
# Prints every include in src/core that points from a folder to one of the same or a higher
# layer; prints nothing, and exits 0, when the layering holds. An include may only point to a
# lower layer (the table below, lowest first) or within its own folder:
#   error <- types <- storage <- filter, canonical_name, bindings <- checksum, migration
#   <- validation <- query, graph <- write <- hooks <- registry (the facade) <- python
# Usage: scripts/check_layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A rank=([error]=0 [types]=1 [storage]=2 [filter]=3 [canonical_name]=3 [bindings]=3
                 [checksum]=4 [migration]=4 [validation]=5 [query]=6 [graph]=6 [write]=7
                 [hooks]=8 [registry]=9)
status=0
while read -r from to; do
  [[ $from == "$to" ]] && continue
  if [[ -z ${rank[$from]+set} || -z ${rank[$to]+set} ]]; then
    echo "$from -> $to (a folder without a layer: add it to scripts/check_layers.sh)"
    status=1
  elif (( rank[$to] >= rank[$from] )); then
    echo "$from -> $to"
    status=1
  fi
done < <(grep -rHo '#include "[a-z_]*/[a-z_]*/' src/core \
           | sed -E 's#^src/core/([a-z_]+)/[^:]*:\#include "([a-z_]+)/([a-z_]+)/#\1 \2/\3#' \
           | sed -E 's#^([a-z_]+) core/#\1 #; s#^([a-z_]+) (logger|python)/[a-z_]+$#\1 \2#' \
           | sort -u)
exit "$status"
