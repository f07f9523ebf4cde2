/*
 * Installs the converters and protocol modules of the core subsystems in a fixed order: local file
 * converters and the file protocol first, then HTML, image documents, style sheets and the
 * remaining protocols.
 */
#include "shell/core_modules.h"

#include "html/html_converters.h"
#include "html/image_document.h"
#include "layout/style_sheet.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "protocols/file/file_module.h"
#include "protocols/protocols.h"
#include "retrieval/hooks.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/save_and_run.h"
#include "retrieval/streams/conversion.h"

namespace brivna::shell {

void install_core_modules() {
  // Saving the viewer table rebuilds the conversion table, and that rebuild in turn rebuilds the
  // suffix table, so one save refreshes both.
  platform::app().on_viewer_table_saved = [] { retrieval::rebuild_conversion_table(); };
  retrieval::retrieval_hooks().on_conversion_table_rebuilt = [] { retrieval::rebuild_suffix_table(); };
  retrieval::install_file_converters();
  protocols::install_file_module();
  // Each subsystem adds its own installation below, one line each.
  html::install_html_converters();
  html::install_image_document_converters();
  layout::install_style_sheet_loader();
  protocols::install_protocol_modules();
}

}  // namespace brivna::shell
