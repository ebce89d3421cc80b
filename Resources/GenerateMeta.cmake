# Writes Meta.plist with the time of the build (cmake -DIN=<template> -DOUT=<file> -P GenerateMeta.cmake).
# string(TIMESTAMP) honours SOURCE_DATE_EPOCH, so a reproducible build gets a fixed date.
string(TIMESTAMP KES_BUILD_DATE "%Y-%m-%dT%H:%M:%SZ" UTC)
configure_file(${IN} ${OUT} @ONLY)
