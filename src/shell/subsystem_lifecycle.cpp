#include "shell/subsystem_lifecycle.h"

#include "retrieval/atom.h"
#include "retrieval/conversion.h"

namespace brivna::shell {

// Not built yet: each of these is filled in by the subsystem that owns it.
void create_document_cache() {}
void destroy_document_cache() {}
void read_proxy_table() {}
void free_proxy_table() {}
void open_disk_cache() {}
void save_and_close_disk_cache() {}
void create_control_server() {}
void destroy_control_server() {}
void release_style_sheet() {}
void release_hotlist_menus() {}

void free_retrieval_tables() {
  // Anchor table, line-reader buffer, suffix table and news objects join
  // here as their subsystems arrive.
  retrieval::free_conversion_table();
  release_style_sheet();
  retrieval::free_atoms();
}

}  // namespace brivna::shell
