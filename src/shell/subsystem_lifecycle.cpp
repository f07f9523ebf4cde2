#include "shell/subsystem_lifecycle.h"

#include "layout/style_sheet.h"
#include "protocols/http/access_auth.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/local/file_types.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/atom.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/network/line_reader.h"
#include "retrieval/network/proxies.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/conversion.h"

namespace brivna::shell {

// The empty ones stand for subsystems that are not built yet.
void create_document_cache() {}
void destroy_document_cache() {}
void read_proxy_table() { retrieval::read_proxy_settings(); }
void free_proxy_table() { retrieval::free_proxy_table(); }
// The cache opens itself at the first load that asks for it (its start
// time is recorded by main); shut-down writes its description.
void open_disk_cache() {}
void save_and_close_disk_cache() { retrieval::close_disk_cache(); }
void create_control_server() {}
void destroy_control_server() {}
// Nothing to load here: the first HTML builder of the run loads the sheet.
void release_style_sheet() { layout::style_sheet().free(); }
void release_hotlist_menus() {}

void free_retrieval_tables() {
  // The conversion and suffix tables hold Atoms: the Atom table goes last.
  retrieval::free_anchor_table();
  retrieval::free_conversion_table();
  retrieval::free_char_reader();
  retrieval::clear_host_cache();
  protocols::free_protection_table();
  retrieval::free_suffix_table();
  release_style_sheet();
  retrieval::free_protocol_list();
  retrieval::free_atoms();
}

}  // namespace brivna::shell
