// The deployment manager's modes: the discovery report (/d) and the update
// it drives (/u).
#pragma once

// Each returns the process exit code.
int RunDiscovery();
int ReadDiscoveryReport();
