/*
 * Maps the column names of four push-notification tables to bits of a 64-bit mask, and maps masks
 * back to column names. Each table has a type bit and a list of roles. push_roles_for picks a
 * table by its type bit, and push_role_bit picks a role by the column's lowered name. The mask
 * builders check a parsed definition's name, then OR together the bits of the columns they
 * recognise, marking those columns and storing the mask (the settings table's builder only
 * measures). build_select_sql turns a mask back into a query over the columns it names.
 */
#include "app/push_columns.h"

#include <array>

#include "sqlite/table_definition.h"
#include "text/kq_assert.h"
#include "text/text_case.h"

namespace {

// Bits are powers of two in list order, so a run of leading roles forms a mask one less than a
// power of two. Names are matched in lower case.
constexpr std::array<push_column_role, 14> notification_roles = {{
    {0x1, "Order", "order"},
    {0x2, "Id", "id"},
    {0x4, "HandlerId", "handlerid"},
    {0x8, "ActivityId", "activityid"},
    {0x10, "Type", "type"},
    {0x20, "Payload", "payload"},
    {0x40, "Tag", "tag"},
    {0x80, "Group", "group"},
    {0x100, "ExpiryTime", "expirytime"},
    {0x200, "ArrivalTime", "arrivaltime"},
    {0x400, "DataVersion", "dataversion"},
    {0x800, "PayloadType", "payloadtype"},
    {0x1000, "BootId", "bootid"},
    {0x2000, "ExpiresOnReboot", "expiresonreboot"},
}};

constexpr std::array<push_column_role, 11> handler_roles = {{
    {0x1, "RecordId", "recordid"},
    {0x2, "PrimaryId", "primaryid"},
    // No platform schema has this column; carved handler layouts leave its bit out.
    {0x4, "SecondaryAppId", "secondaryappid"},
    {0x8, "WNSId", "wnsid"},
    {0x10, "HandlerType", "handlertype"},
    {0x20, "WNFEventName", "wnfeventname"},
    {0x40, "SystemDataPropertySet", "systemdatapropertyset"},
    {0x80, "CreatedTime", "createdtime"},
    {0x100, "ModifiedTime", "modifiedtime"},
    {0x200, "ParentId", "parentid"},
    {0x400, "ContainerSid", "containersid"},
}};

constexpr std::array<push_column_role, 6> channel_roles = {{
    {0x1, "ChannelId", "channelid"},
    {0x2, "HandlerId", "handlerid"},
    {0x4, "Uri", "uri"},
    {0x8, "ExpiryTime", "expirytime"},
    {0x10, "CreatedTime", "createdtime"},
    {0x20, "DeviceVersion", "deviceversion"},
}};

constexpr std::array<push_column_role, 3> settings_roles = {{
    {0x1, "HandlerId", "handlerid"},
    {0x2, "SettingKey", "settingkey"},
    {0x4, "Value", "value"},
}};

const std::array<push_table_roles, 4> push_tables = {{
    {1, "Notification", "notification", notification_roles},
    {2, "NotificationHandler", "notificationhandler", handler_roles},
    {4, "WNSPushChannel", "wnspushchannel", channel_roles},
    {8, "HandlerSettings", "handlersettings", settings_roles},
}};

// Callers pass one of the four type bits, so a null lookup breaks that precondition and is caught
// by the assertion.
const push_table_roles& roles_of(uint32 table_type) {
    const push_table_roles* table = push_roles_for(table_type);
    KQ_ASSERT(table != nullptr, "roles_of(uint32)", "push_columns");
    return *table;
}

// Steps 1 and 2 of every mask builder: a definition with columns, named as the table.
bool is_table(const table_definition& def, const push_table_roles& table) {
    if (def.m_columns.empty()) {
        return false;
    }
    // Compares a lowered local copy, so def.m_name keeps its case; "NOTIFICATION" and
    // "Notification" both match.
    std::string name = def.m_name;
    return string_to_lower(name) == table.name_lower;
}

// Step 3: the mask of the recognised columns; with mark, they take their bit and the
// selected flag. Columns matching no role are left as they are.
uint64 match_columns(table_definition& def, const push_table_roles& table, bool mark) {
    uint64 mask = 0;
    for (column_definition& col : def.m_columns) {
        // Duplicate names give the same bit, so a repeat leaves the mask as it was; for example,
        // Id, Payload and an unknown Foo give 0x2 | 0x20 = 0x22.
        const uint64 bit = push_role_bit(table, col.m_name_lower);
        if (bit == 0) {
            continue;
        }
        if (mark) {
            col.m_selected = 1;
            col.m_column_bit = bit;
        }
        mask |= bit;
    }
    return mask;
}

uint64 mark_and_store(table_definition& def, uint32 table_type) {
    const push_table_roles& table = roles_of(table_type);
    if (!is_table(def, table)) {
        return 0;
    }
    def.m_column_mask = match_columns(def, table, true);
    return def.m_column_mask;
}

}  // namespace

// The first table whose type bit is in table_type wins, so a combined type such as 3 yields
// Notification, while 0 or 16 yields null.
const push_table_roles* push_roles_for(uint32 table_type) {
    for (const push_table_roles& table : push_tables) {
        if ((table_type & table.table_type) != 0) {
            return &table;
        }
    }
    return nullptr;
}

uint64 push_role_bit(const push_table_roles& table, const std::string& name_lower) {
    for (const push_column_role& role : table.columns) {
        if (name_lower == role.name_lower) {
            return role.bit;
        }
    }
    return 0;
}

uint64 notification_column_mask(table_definition& def) { return mark_and_store(def, 1); }

uint64 handler_column_mask(table_definition& def) { return mark_and_store(def, 2); }

uint64 channel_column_mask(table_definition& def) { return mark_and_store(def, 4); }

// Unlike the other three builders, it neither marks the columns nor stores the mask in the
// definition.
uint64 settings_column_mask(table_definition& def) {
    const push_table_roles& table = roles_of(8);
    return is_table(def, table) ? match_columns(def, table, false) : 0;
}

// Columns follow the role list, not the definition's order: type 4 with mask 0x5 gives "select
// `ChannelId`,`Uri` from WNSPushChannel;". For an unknown type the stream is left empty and false
// is returned.
bool build_select_sql(std::ostringstream& out, uint32 table_type, uint64 mask) {
    out.str("");
    out.clear();
    const push_table_roles* table = push_roles_for(table_type);
    if (table == nullptr) {
        return false;
    }
    out << "select";
    bool first = true;
    for (const push_column_role& role : table->columns) {
        if ((mask & role.bit) == 0) {
            continue;
        }
        out << (first ? " " : ",") << '`' << role.name << '`';
        first = false;
    }
    out << " from " << table->name << ';';
    return true;
}
