/* Whether an SVG holds anything a browser would run when the file is
   opened from a site (svg_module_abi.h, check_scripting). Run in the
   drawing process, on the bytes as they will be published.

   Erring on the side of "found": names are compared by their local part
   (after the last colon, so an unbound or unusual prefix changes nothing)
   and without regard to case, in any namespace; entities are expanded
   into the tree before it is looked at, so markup an entity brings is seen
   as a browser would see it; attribute lists declared in the document's
   own DTD count as attributes. A document libxml2 cannot read strictly
   (not namespace-well-formed, an entity that cannot be expanded, over the
   parser's limits) cannot be checked. */
#include "formats/svg_module/svg_scripting.h"

#include "formats/svg_module/svg_module_abi.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <limits.h>
#include <string.h>
#include <strings.h>

static const char* LocalPart(const xmlChar* name) {
  if (!name) return "";
  const char* colon = strrchr((const char*)name, ':');
  return colon ? colon + 1 : (const char*)name;
}

static int StartsWithOn(const char* text) { return strncasecmp(text, "on", 2) == 0; }

/* A URL scheme that runs script, anywhere in the value (animation values
   are lists), once the white space and control characters a browser drops
   from a URL are dropped here too. */
static int NamesScriptScheme(const xmlChar* value) {
  static const char* const kSchemes[] = {"javascript:", "vbscript:"};
  size_t matched[2] = {0, 0};
  for (const xmlChar* c = value; c && *c; ++c) {
    if (*c <= 0x20 || *c == 0x7f) continue;
    const char lower = (char)((*c >= 'A' && *c <= 'Z') ? *c + ('a' - 'A') : *c);
    for (int s = 0; s < 2; ++s) {
      const char* scheme = kSchemes[s];
      /* Neither scheme repeats its first letter, so a mismatch restarts. */
      matched[s] = lower == scheme[matched[s]] ? matched[s] + 1 : (lower == scheme[0] ? 1 : 0);
      if (scheme[matched[s]] == '\0') return 1;
    }
  }
  return 0;
}

static int CheckAttribute(const xmlChar* name, const xmlChar* value) {
  const char* local = LocalPart(name);
  if (StartsWithOn(local)) return MEFA_SVG_SCRIPTING_EVENT;
  if (NamesScriptScheme(value)) return MEFA_SVG_SCRIPTING_LINK;
  /* <set attributeName="onclick" to="..."> */
  if (value && strcasecmp(local, "attributeName") == 0) {
    const xmlChar* start = value;
    while (*start == ' ' || *start == '\t' || *start == '\n' || *start == '\r') ++start;
    if (StartsWithOn(LocalPart(start))) return MEFA_SVG_SCRIPTING_EVENT;
  }
  return MEFA_SVG_SCRIPTING_NONE;
}

static int CheckElement(xmlNode* element) {
  const char* local = LocalPart(element->name);
  if (strcasecmp(local, "script") == 0 || strcasecmp(local, "handler") == 0 || strcasecmp(local, "listener") == 0) {
    return MEFA_SVG_SCRIPTING_SCRIPT;
  }
  if (strcasecmp(local, "foreignObject") == 0) return MEFA_SVG_SCRIPTING_FOREIGN;
  if (element->ns && element->ns->href && strcmp((const char*)element->ns->href, "http://www.w3.org/1999/xhtml") == 0) {
    return MEFA_SVG_SCRIPTING_HTML;
  }
  for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
    xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
    const int found = CheckAttribute(attribute->name, value);
    xmlFree(value);
    if (found != MEFA_SVG_SCRIPTING_NONE) return found;
  }
  return MEFA_SVG_SCRIPTING_NONE;
}

/* The declarations of the document's own DTD; what its entities hold is
   seen where they are used. */
static int CheckDtd(xmlNode* dtd) {
  for (xmlNode* node = dtd->children; node; node = node->next) {
    if (node->type != XML_ATTRIBUTE_DECL) continue;
    const xmlAttribute* declared = (const xmlAttribute*)node;
    const int found = CheckAttribute(declared->name, declared->defaultValue);
    if (found != MEFA_SVG_SCRIPTING_NONE) return found;
  }
  return MEFA_SVG_SCRIPTING_NONE;
}

static int CheckNode(xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE: return CheckElement(node);
    case XML_DTD_NODE: return CheckDtd(node);
    case XML_PI_NODE:
      return strcasecmp(LocalPart(node->name), "xml-stylesheet") == 0 ? MEFA_SVG_SCRIPTING_STYLESHEET
                                                                       : MEFA_SVG_SCRIPTING_NONE;
    /* Left unexpanded: what it holds is unknown here. */
    case XML_ENTITY_REF_NODE: return MEFA_SVG_SCRIPTING_UNREADABLE;
    default: return MEFA_SVG_SCRIPTING_NONE;
  }
}

/* Every node in document order, without recursion. */
static int CheckTree(xmlDoc* document) {
  xmlNode* node = document->children;
  while (node) {
    const int found = CheckNode(node);
    if (found != MEFA_SVG_SCRIPTING_NONE) return found;
    if (node->type == XML_ELEMENT_NODE && node->children) {
      node = node->children;
      continue;
    }
    while (node && !node->next) node = node->parent && node->parent->type != XML_DOCUMENT_NODE ? node->parent : NULL;
    if (node) node = node->next;
  }
  return MEFA_SVG_SCRIPTING_NONE;
}

static xmlParserInputPtr LoadNothing(const char* url, const char* id, xmlParserCtxtPtr context) {
  (void)url, (void)id, (void)context;
  return NULL;
}

int MefaCheckSvgScripting(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return MEFA_SVG_SCRIPTING_UNREADABLE;
  xmlInitParser();
  const xmlExternalEntityLoader previous = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(LoadNothing);
  xmlParserCtxt* context = xmlNewParserCtxt();
  /* Entities expanded; no DTD loaded, nothing from the network; the
     parser's own limits on depth and entity expansion kept. */
  xmlDoc* document = context ? xmlCtxtReadMemory(context, (const char*)data, (int)size, NULL, NULL,
                                                 XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR |
                                                     XML_PARSE_NOWARNING)
                             : NULL;
  int found = MEFA_SVG_SCRIPTING_UNREADABLE;
  if (document && context->wellFormed && context->nsWellFormed) found = CheckTree(document);
  xmlFreeDoc(document);
  xmlFreeParserCtxt(context);
  xmlSetExternalEntityLoader(previous);
  return found;
}
