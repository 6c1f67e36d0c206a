// Placeholder until the store lands.
#include "SettingsStore.h"
