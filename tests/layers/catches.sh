#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The include check must fail on each kind of include against the layers: it
# runs on a copy of the tree, once clean, then once per bad include put into
# the first source file of a folder.
#
# usage: catches.sh PYTHON CHECK REPO [--qtcore DIR]
set -euo pipefail

python=${1:?usage: catches.sh PYTHON CHECK REPO [--qtcore DIR]}
check=$2
repo=$3
shift 3
qtcore=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for folder in src tests resources; do
    cp -r "$repo/$folder" "$work/"
done

failures=0
clean=$("$python" "$check" --root "$work" "${qtcore[@]}") || {
    echo "FAIL: the clean copy does not pass:"; echo "$clean"; exit 1
}

# try FOLDER INCLUDE EXPECTED: an include line added to FOLDER's first source
# file must fail the check with EXPECTED in its message.
try() {
    local file
    file=$(find "$work/$1" -maxdepth 1 -name '*.cpp' | sort | head -n 1)
    cp "$file" "$work/saved"
    printf '%s\n' "$2" >>"$file"
    local out rc=0
    out=$("$python" "$check" --root "$work" "${qtcore[@]}") || rc=$?
    mv "$work/saved" "$file"
    if [ "$rc" -ne 1 ] || ! grep -qF -- "$3" <<<"$out"; then
        echo "FAIL: $2 in ${file#"$work"/}: exit $rc, expected '$3' in:"
        echo "$out"
        failures=$((failures + 1))
    else
        echo "caught: $(head -n 1 <<<"$out")"
    fi
}

try src/core '#include "listing/walk/DirList.h"' "core -> listing/walk is not an allowed edge"
try src/listing '#include "gui/controls/DirListBox.h"' "listing -> gui/controls is not an allowed edge"
try src/listing '#include "settings/SettingKeys.h"' "listing -> settings is not an allowed edge"
try src/listing/format '#include "listing/read/FolderReader.h"' "listing/format -> listing/read is not an allowed edge"
try src/listing/publish '#include "listing/format/ListFormat.h"' "listing/publish -> listing/format is not an allowed edge"
try src/listing/read '#include "listing/walk/FileEntries.h"' "listing/read -> listing/walk is not an allowed edge"
try src/listing/names '#include "listing/ListViews.h"' "listing/names -> listing is not an allowed edge"
try src/settings '#include "cli/CliOptions.h"' "settings -> cli is not an allowed edge"
try src/cli '#include "gui/mainwindow/Form1.h"' "cli -> gui/mainwindow is not an allowed edge"
try src/gui/controls '#include "gui/options/frmOptions.h"' "gui/controls -> gui/options is not an allowed edge"
try src/gui/options '#include "gui/infowindows/Form2.h"' "gui/options -> gui/infowindows is not an allowed edge"
try src/gui/infowindows '#include "gui/mainwindow/Form1.h"' "gui/infowindows -> gui/mainwindow is not an allowed edge"
try src/gui/mainwindow '#include "app/main.h"' "gui/mainwindow -> app is not an allowed edge"
try src/listing '#include "DirList.h"' "is not qualified by its layer"
try src/listing '#include <listing/walk/DirList.h>' "a project header in angle brackets"
try tests/listing '#include "DirList.h"' "is not qualified from src/ or tests/"
if [ ${#qtcore[@]} -gt 0 ]; then
    try src/cli '#include <QWidget>' "links QtCore only"
    try src/settings '#include <QtGui/QColor>' "links QtCore only"
fi

[ "$failures" -eq 0 ] || exit 1
echo "every bad include was caught"
