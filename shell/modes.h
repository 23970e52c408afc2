// The run modes; each returns the process exit code.
#pragma once

int ShowConfiguration();
int RunDiscovery();
int ReadDiscoveryReport();
int Do_Upgrade();
