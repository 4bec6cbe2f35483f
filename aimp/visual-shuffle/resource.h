#pragma once
// The about dialog of Orrery.
#define IDD_ORRERY 105
