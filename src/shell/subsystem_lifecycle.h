// Start-up and shut-down calls into subsystems that own global state, so
// that the application object names each one in its place in the order.
// Where the subsystem is not built yet the call does nothing; the comments
// below say which.
#pragma once

namespace brivna::shell {

// In-memory document list (none yet: nothing is kept in memory).
void create_document_cache();
void destroy_document_cache();
// Proxy and gateway table: read from the settings and the environment.
void read_proxy_table();
void free_proxy_table();
// Disk cache (none yet).
void open_disk_cache();
void save_and_close_disk_cache();
// Inter-program control server (none yet).
void create_control_server();
void destroy_control_server();
// The style sheet's styles and fonts (loaded by the first HTML builder).
void release_style_sheet();
// Retrieval tables: anchors, conversions, the line reader's buffer, file
// suffixes, Atoms and the news module's objects.
void free_retrieval_tables();
// Hotlist menus (none yet).
void release_hotlist_menus();

}  // namespace brivna::shell
