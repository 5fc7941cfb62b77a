// The key subsystem's functions the plug-in calls.
#ifndef OESQX_PLUGIN_KEY_CALLS_H
#define OESQX_PLUGIN_KEY_CALLS_H

extern "C" {
// Loads the key drivers once per process.
void LoadCertDriver(void);
// Ends all key sessions and unloads every driver.
void FreeCertDriver(void);
}

#endif
