// The statements of shared use. The system opens every table, memo and
// index file exclusively and keeps no record locks, so these are accepted
// and succeed without effect: RLOCK(), LOCK() and FLOCK() give .T. and
// UNLOCK [ALL] does nothing. SET EXCLUSIVE, REPROCESS and MULTILOCKS are
// accepted by the SET command itself.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

void add_locking(Module& m);

}  // namespace tarnic::tables
