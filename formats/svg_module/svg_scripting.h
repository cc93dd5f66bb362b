/* The module's check_scripting (svg_module_abi.h), in a file of its own. */
#ifndef MEFA_SVG_SCRIPTING_H
#define MEFA_SVG_SCRIPTING_H

#include <stddef.h>
#include <stdint.h>

int MefaCheckSvgScripting(const uint8_t* data, size_t size);

#endif
