#!/bin/sh
# Runs a program that must fail under the sanitizers, and passes when it
# did so for the expected reason.
#
#   expect_report.sh TEXT PROGRAM [ARG...]
#
# Passes when PROGRAM ended with a non-zero exit and its output holds TEXT
# (the sanitizer's report); the output is shown either way.
set -u
text=$1
shift
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
if [ "$status" -eq 0 ]; then
    echo "expect_report: $1 ended with exit 0"
    exit 1
fi
case $out in
*"$text"*) exit 0 ;;
esac
echo "expect_report: $1 ended with exit $status without \"$text\" in its output"
exit 1
