#pragma once
// Changes the user makes to the buddy, permit and deny lists, kept in the account's stored
// configuration and saved on the server with toc_set_config, so that the next sign-on, from
// here or from any other client, gets them back. Worked out first and sent after, so that
// the user can be told what will come of a change before the commands go out.
#include <string>
#include <string_view>

#include "toc/stored_config.h"

struct toc_state;

enum class saved_list_op { add_buddy, remove_buddy, permit, deny };

enum class saved_outcome {
  saved,      // the configuration changed and fits one command
  unchanged,  // every name was there (or not there) already: nothing to save
  not_known,  // no CONFIG in this connection yet: nothing can be saved
  too_long,   // the changed configuration would not fit one command: not saved
};

struct saved_change {
  saved_outcome outcome = saved_outcome::not_known;
  stored_config next;  // the configuration with the change, when it is saved
};

// The names are the user's list, separated by spaces, each kept as typed.
saved_change plan_saved_change(const toc_state& toc, saved_list_op op, std::string_view names);
// Takes a saved change in and sends the whole configuration; any other outcome does nothing.
void commit_saved_change(toc_state& toc, saved_change change);
// "toc_set_config" and the configuration as one quoted argument; empty when the command
// would pass kMaxTocCommand.
std::string set_config_command(const stored_config& config);
// Hands the server the permit/deny lists of the stored configuration, for its mode: nothing
// for permit all, "permit none" for deny all, the permit or the deny names otherwise.
void apply_saved_permissions(toc_state& toc);
