#!/usr/bin/env bash
# Prints the product's version: the VERSION of the project() line in CMakeLists.txt, the one place
# that holds it (the plug-ins, the window, the manual pages, the packages and the tests take it
# from there).
set -euo pipefail
sed -n 's/^project([A-Za-z]* VERSION \([0-9][0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt"
