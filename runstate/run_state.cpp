/*
 * Storage for the run flags and run-long paths, starting empty.
 */
#include "runstate/run_flags.h"

uint32_t RunFlags = 0;
std::string report_path;
std::string log_path;
std::string backup_folder;
std::string program_version;
