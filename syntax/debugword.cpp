/*
** The debug word lookup: how much a routine family traces.
**
** The host keeps a list of debug words that the user set for the program
** run, separated by blanks. A family (the procedure's "dualmap", the matrix
** store's own words) asks for its level here. A word names the family
** exactly, by a prefix ending in "*", or as the unpadded form of a
** blank-padded family word; "=n" after the word gives the level n, a bare
** word level 1. When several words match, the last one wins, so a user can
** widen with a prefix and then narrow one family again.
*/
#include "syntax/options.h"

#include <stddef.h>
#include <string.h>

#include "module/host_abi.h"

#define DEBUG_LIST_CODE 4163
#define DEBUG_LIST_SIZE 1024
#define DEBUG_SWITCH    28

static int is_blank(char c)
{ return (dmap_host->ctype[(unsigned char)c] & HOST_CT_BLANK) != 0; }

static int is_name(char c)
{ return c != '\0' && (dmap_host->ctype[(unsigned char)c] & HOST_CT_NAME) != 0; }

static unsigned char upper(char c)
{ return dmap_host->upper[(unsigned char)c]; }

/* Whether the word at `word` matches the family word. OUT *end: the first
** character after the matched word (after its "*" for the prefix form). */
static int word_matches(const char *word, const char *family, const char **end)
{
    size_t i = 0;
    /* A word ends at a blank: the blank padding of a family word must not
    ** carry the comparison on into the next word of the list. */
    while (word[i] != '\0' && !is_blank(word[i]) && family[i] != '\0' &&
           upper(word[i]) == upper(family[i]))
        i++;
    if (word[i] == '*' && !is_name(word[i + 1])) {
        *end = word + i + 1;
        return 1;
    }
    if (family[i] == '\0' && !is_name(word[i])) {
        *end = word + i;
        return 1;
    }
    if (family[i] == ' ' && !is_name(word[i])) {
        *end = word + i;
        return 1;
    }
    return 0;
}

int dmap_debug_level(const char *family_word)
{
    char list[DEBUG_LIST_SIZE];
    const char *family = family_word;
    const char *p;
    int level = 0;

    memset(list, 0, sizeof list);
    if (family == NULL)
        return 0;
    if (host_option_query(DEBUG_LIST_CODE, list, DEBUG_LIST_SIZE, dmap_host->task) != 0)
        return 0;
    /* The host fills at most the buffer; never scan past it. */
    list[DEBUG_LIST_SIZE - 1] = '\0';
    if (list[0] == '\0')
        return 0;

    if (*family == '-') {
        family++;
        while (*family != '\0' && is_blank(*family))
            family++;
    }

    p = list;
    for (;;) {
        const char *end;
        while (*p != '\0' && is_blank(*p))
            p++;
        if (*p == '\0')
            break;
        if (word_matches(p, family, &end)) {
            level = 1;
            if (*end == '=') {
                const char *num = end + 1;
                const char *q = num;
                while (*q != '\0' && !is_blank(*q))
                    q++;
                level = host_text_to_int(num, (int)(q - num));
            }
            p = end;
        }
        while (*p != '\0' && !is_blank(*p))
            p++;
    }

    if (level != 0) {
        host_listing_control(NULL, -1);
        host_set_switch(DEBUG_SWITCH, 1);
        host_listing_control(NULL, 0);
    }
    return level;
}
