#pragma once

class QWidget;

// For the start-up benchmark (bench/BenchStartup): when ZARNAPP_REPORT_SHOWN is set, prints
// "shown <CLOCK_MONOTONIC ns>" on stderr the first time `window` is exposed on screen. Otherwise does
// nothing. The bare comparison window of the benchmark uses the same code.
void reportFirstShown(QWidget &window);
