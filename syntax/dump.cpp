/*
** dmapp7: the diagnostic dump of the procedure state record, the last
** step of option processing, so that a debug run shows what the options
** became before any data is read.
**
** The lines and their order are fixed, because people compare dumps of
** runs; the fixed-width text fields go to the host trace by address with
** the host's width conversions (%8s, %9c), since they carry no terminator.
** The output objects, the store block and SOURCE are not dumped.
*/
#include "syntax/options.h"

#include "module/com.h"
#include "module/host_abi.h"
#include "module/module.h"

// A fixed dash line that frames the dump above and below, so its start and end can be found among
// other trace lines.
#define RULE "------------------------------"

// Writes one trace line per field of the state record, in a fixed order, with each name padded to
// one column; the caller decides whether a dump is wanted, so this function checks nothing.
static void dump(const COM *c)
{
    host_trace(RULE);
    host_trace("COM. structure:");
    host_trace(RULE);
    // The double fields go through %g, so a value such as 0.001 prints as 0.001, while very large
    // or very small values switch to exponent form.
    host_trace("burtn      = %g.", c->burtn);
    host_trace("mininert   = %g.", c->mininert);
    host_trace("fuzz       = %g.", c->fuzz);
    host_trace("rowcoor    = %8s.", c->rowcoor);
    host_trace("colcoor    = %8s.", c->colcoor);
    // The data set, list and buffer fields are shown only as addresses, so the dump shows which of
    // these objects exist and where, not what they hold.
    host_trace("datafile   = %p.", c->datafile);
    host_trace("outcfile   = %p.", c->outcfile);
    host_trace("outffile   = %p.", c->outffile);
    host_trace("xvgiptr    = %p.", c->xvgiptr);
    host_trace("xvpcptr    = %p.", c->xvpcptr);
    host_trace("xvpfptr    = %p.", c->xvpfptr);
    host_trace("bufname    = %p.", c->bufname);
    // Typed pointers are cast to const void * because %p expects that type in a variadic call.
    host_trace("bufvar     = %p.", (const void *)c->bufvar);
    host_trace("bufrowvar  = %p.", (const void *)c->bufrowvar);
    host_trace("bufcolvar  = %p.", (const void *)c->bufcolvar);
    host_trace("bufrow     = %p.", c->bufrow);
    host_trace("bufcol     = %p.", c->bufcol);
    host_trace("bylist     = %p.", c->bylist);
    host_trace("svarptr    = %p.", (const void *)c->svarptr);
    host_trace("vnumptr    = %p.", (const void *)c->vnumptr);
    host_trace("expr1ptr   = %p.", (const void *)c->expr1ptr);
    host_trace("expr2ptr   = %p.", (const void *)c->expr2ptr);
    host_trace("buffer     = %p.", (const void *)c->buffer);
    host_trace("varstrun   = %p.", c->varstrun);
    host_trace("path       = %p.", c->path);
    host_trace("varstr     = %p.", c->varstr);
    // %ld needs these arguments to be long; if either field's type changes, this line must change
    // with it.
    host_trace("bufflen    = %ld.", c->bufflen);
    host_trace("xexitrc    = %ld.", c->xexitrc);
    // Every %d field is cast to int, so the line stays correct whatever integer or character type
    // the field has.
    host_trace("debug      = %d.", (int)c->debug);
    host_trace("ndimens    = %d.", (int)c->ndimens);
    host_trace("ncatvars   = %d.", (int)c->ncatvars);
    host_trace("lengthrow  = %d.", (int)c->lengthrow);
    host_trace("lengthcol  = %d.", (int)c->lengthcol);
    host_trace("lengthmax  = %d.", (int)c->lengthmax);
    host_trace("nby        = %d.", (int)c->nby);
    host_trace("nvars      = %d.", (int)c->nvars);
    host_trace("nvarstrs   = %d.", (int)c->nvarstrs);
    host_trace("nsupvars   = %d.", (int)c->nsupvars);
    host_trace("nsupcols   = %d.", (int)c->nsupcols);
    host_trace("nsuprows   = %d.", (int)c->nsuprows);
    host_trace("nsupcatvars= %d.", (int)c->nsupcatvars);
    host_trace("nrows      = %d.", (int)c->nrows);
    host_trace("ncols      = %d.", (int)c->ncols);
    host_trace("weight     = %d.", (int)c->weight);
    host_trace("idvar      = %d.", (int)c->idvar);
    host_trace("nexpr1     = %d.", (int)c->nexpr1);
    host_trace("nexpr2     = %d.", (int)c->nexpr2);
    host_trace("nrawrows   = %d.", (int)c->nrawrows);
    host_trace("nrawcols   = %d.", (int)c->nrawcols);
    // perfreq prints as a single character through %c rather than as a number.
    host_trace("perfreq    = %c.", (int)c->perfreq);
    host_trace("best       = %d.", (int)c->best);
    host_trace("observed   = %d.", (int)c->observed);
    host_trace("rp         = %d.", (int)c->rp);
    host_trace("cp         = %d.", (int)c->cp);
    host_trace("print      = %d.", (int)c->print);
    host_trace("printrows  = %d.", (int)c->printrows);
    host_trace("printcols  = %d.", (int)c->printcols);
    host_trace("outputrows = %d.", (int)c->outputrows);
    host_trace("outputcols = %d.", (int)c->outputcols);
    host_trace("cellchi2   = %d.", (int)c->cellchi2);
    host_trace("expected   = %d.", (int)c->expected);
    host_trace("deviatio   = %d.", (int)c->deviatio);
    host_trace("summary    = %d.", (int)c->summary);
    host_trace("pattern    = %d.", (int)c->pattern);
    host_trace("partial    = %d.", (int)c->partial);
    host_trace("rowcross   = %d.", (int)c->rowcross);
    host_trace("colcross   = %d.", (int)c->colcross);
    host_trace("freqout    = %d.", (int)c->freqout);
    host_trace("missing    = %d.", (int)c->missing);
    host_trace("mca        = %d.", (int)c->mca);
    host_trace("binary     = %d.", (int)c->binary);
    host_trace("zmaflag    = %d.", (int)c->zmaflag);
    host_trace("fuzzy      = %d.", (int)c->fuzzy);
    host_trace("printinert = %d.", (int)c->printinert);
    host_trace("printgreen = %d.", (int)c->printgreen);
    host_trace("printbenze = %d.", (int)c->printbenze);
    host_trace("kelgraph   = %d.", (int)c->kelgraph);
    host_trace("plotflip   = %d.", (int)c->plotflip);
    // type is read as nine characters from its address, so the field must hold at least nine
    // bytes.
    host_trace("type       = %9c", c->type);
    host_trace(RULE);
}

// Returns 0 in every case, so the dump never stops option processing; with debug at 0 or 1 it
// writes nothing.
int dmapp7(void)
{
    const COM *com = dmap_com();

    DMAP_ENTER();
    // Level 1 is not enough; a dump needs debug of 2 or more.
    if (com->debug > 1) {
        dump(com);
        // Marks in the trace where the dump ends and option processing goes on.
        host_trace("dmapp7 return");
    }
    return 0;
}
