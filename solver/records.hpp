// Text records of the solver's files: the formatter, the record files and the exit paths.
#pragma once

#include "exit_paths.hpp"
#include "record_files.hpp"
#include "record_format.hpp"
