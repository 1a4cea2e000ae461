// Compiled once per test program and read by each of its sources instead of parsing these again:
// GoogleTest and the Qt and standard headers the code under test pulls in are most of a test
// source's compile time. Qt only where the program's include path has it.
#pragma once

#include <gtest/gtest.h>

#if __has_include(<QString>)
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#endif

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>
