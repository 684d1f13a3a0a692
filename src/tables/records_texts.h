// The message ids of the records part's texts (resources/messages,
// group 27).
#pragma once
#include "startup/resources.h"

namespace tarnic::tables {

constexpr MessageId kMsgRelationBroken = msg_id(27, 40);
constexpr MessageId kMsgRecordsDeleted = msg_id(27, 41);
constexpr MessageId kMsgRecordsRecalled = msg_id(27, 42);
constexpr MessageId kMsgRecordsCopied = msg_id(27, 43);
constexpr MessageId kMsgIllegalFieldLength = msg_id(27, 44);
constexpr MessageId kMsgIllegalDecimalLength = msg_id(27, 45);
constexpr MessageId kMsgIllegalFieldType = msg_id(27, 46);
constexpr MessageId kMsgFieldNameInUse = msg_id(27, 47);
constexpr MessageId kMsgDetectedOnField = msg_id(27, 48);
constexpr MessageId kMsgReplacements = msg_id(27, 90);  // resources/messages/g27-store.txt

}  // namespace tarnic::tables
