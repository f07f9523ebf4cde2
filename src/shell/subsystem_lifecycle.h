// Start-up and shut-down calls into subsystems that own global state. Each
// subsystem fills in its own pair when it arrives; until then the call does
// nothing, and says so here.
#pragma once

namespace brivna::shell {

// In-memory document list (arrives with the document view).
void create_document_cache();
void destroy_document_cache();
// Proxy and gateway table (arrives with the access manager).
void read_proxy_table();
void free_proxy_table();
// Disk cache (arrives with the disk cache).
void open_disk_cache();
void save_and_close_disk_cache();
// Inter-program control server (arrives with inter-program control).
void create_control_server();
void destroy_control_server();
// The style sheet's styles and fonts (loaded by the first HTML builder).
void release_style_sheet();
// Retrieval tables: anchors, conversions, the line reader's buffer, file
// suffixes, Atoms and the news module's objects.
void free_retrieval_tables();
// Hotlist menus (arrive with hotlists).
void release_hotlist_menus();

}  // namespace brivna::shell
