// The slot table of the server seal utility: up to 16 open web seal sets,
// addressed by slot numbers 1 to 16, with the one lock that guards the
// table itself (not the sets in it).
#ifndef OESQX_WEBSEAL_SRV_SLOTS_H
#define OESQX_WEBSEAL_SRV_SLOTS_H

#include "webseal/web_obj.h"

// The table; an empty slot holds null. Index 0 is slot 1. Read and written
// only under the slot lock (srv_slots.cpp).
extern WEB_OBJ* g_pWebObj[16];

namespace oesqx::srv {

inline bool SlotInRange(int slot) { return slot >= 1 && slot <= 16; }

// Puts `set` into the first free slot: its number, or 0 when all are taken.
int TakeSlot(WEB_OBJ* set);
// Empties the slot and returns what it held (null for a free slot).
WEB_OBJ* ReleaseSlot(int slot);
// The set in the slot, or null for a free slot or a number out of range.
WEB_OBJ* SlotSet(int slot);

// Called after a slot is taken and before the data is decoded; tests set it
// to make an opening fail inside.
extern void (*g_openHookForTest)();

// The stamp `name` (null or empty: the first) of the set in `slot`,
// decoded with the set's password and `form_data` (may be null). Null when
// the slot is free, the stamp is missing or its decoding does not give 1.
// *set_out receives the set.
WEB_CTRL_INFO* LoadControl(int slot, const char* name, const char* form_data, WEB_OBJ** set_out);

}  // namespace oesqx::srv

#endif
