// Restore of a legacy adapter's memory from a backup the flash tool saved.
#pragma once

// Chooses a backup for the adapter at `current_adapter`.
void SelectRestore();

// Restores the chosen backup of the adapter at `current_adapter`.
void Do_Restore();
