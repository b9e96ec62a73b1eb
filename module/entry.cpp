/*
** The exported entry and the static records that describe the module.
**
** The host reads the image information record and, through its module
** list, the module table that gives the procedure driver. The module never
** reads either; the constant values are the host's and carried unchanged.
*/
#include <stddef.h>
#include <stdint.h>

#include "module/host_abi.h"
#include "module/module.h"

host_context *dmap_host;
void *dmap_loaddata;

namespace {

struct module_table {
    uint16_t zero;
    uint16_t ones;
    uint32_t size1;
    uint32_t size2;
    char name[12];
    void (*driver)(void);
    uint32_t value3;
    uint32_t value9683;
    uint32_t stamp;
    uint32_t value15;
};

struct image_record {
    char marker[24];
    uint32_t magic;
    uint32_t version;
    char release_short[6];
    char release_full[20];
    char build_date[30];
    const void *const *modules;
    const char *notice;
    char level[8];
};

struct image {
    image_record record;
    const void *modules[2];
};

static_assert(sizeof(module_table) == DMAP_MODULE_TABLE_SIZE, "module table is 48 bytes");
static_assert(offsetof(module_table, driver) == 24, "driver at 24");
static_assert(offsetof(module_table, value3) == 32, "values at 32");
static_assert(sizeof(image_record) == DMAP_IMAGE_RECORD_SIZE, "image record is 112 bytes");
static_assert(offsetof(image_record, magic) == 24, "magic at 24");
static_assert(offsetof(image_record, release_short) == 32, "short release at 32");
static_assert(offsetof(image_record, release_full) == 38, "full release at 38");
static_assert(offsetof(image_record, build_date) == 58, "build date at 58");
static_assert(offsetof(image_record, modules) == 88, "module list at 88");
static_assert(offsetof(image_record, notice) == 96, "notice at 96");
static_assert(offsetof(image_record, level) == 104, "level at 104");
static_assert(offsetof(image, modules) == DMAP_IMAGE_RECORD_SIZE, "module list follows the record");

const char notice[] = "dualmap: simple and multiple correspondence analysis (dual scaling).";

const module_table table = {
    0, 0xFFFF, 1024, 1024, "lupdualm", dmap_driver, 3, 9683, 0x2013BE05u, 15,
};

/* __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day: the form
** the record wants. */
const image the_image = {
    {"LUP_Image_Information=", 0xB0BDEBEDu, 8, "0.1", "dualmap 0.1.0", __DATE__,
     the_image.modules, notice, "001"},
    {&table, NULL},
};

}  // namespace

extern "C" void *mcn_main(void *context, void *loaddata)
{
    dmap_host = (host_context *)context;
    dmap_loaddata = loaddata;
    return (void *)&the_image;
}

const void *dmap_image_record(void)
{
    return &the_image;
}
