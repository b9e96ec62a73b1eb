/*
** zmaeig: the symmetric eigen decomposition of a matrix of the store.
**
** This is the store's side of the solver in eigen_core.h: it binds the
** core to locked store matrices (the packed input, an n x 9 work matrix,
** the eigenvalues and the eigenvectors) and runs the core's steps in the
** order zma_eigsym runs them on plain arrays, so both give the same bits:
** values (TRED3, IMTQL1, TRIDIB on failure), the number of vectors,
** inverse iteration, back transformation (TRBAK3), the canonical basis of
** tied eigenvalues, the reshape to the requested count, the tidy rule and
** the scale. Then the notes: messages of set 271, each added to the
** output as an "EigenNote" object (request 358 on the output manager),
** and the end of the procedure (9999) when inverse iteration failed for
** good.
**
** From ZMAEIG_BLOCKED_MIN on, the reduction runs by blocks in a full-storage
** work matrix when memory has room for it (TRED3 in the packed input when
** not); the work matrix is given back before the vectors are made.
**
** When the eigenvector matrix had to go to the utility data set, the back
** transformation runs one vector at a time through a one-column work
** matrix, so n x m vectors need not fit in memory at that step.
*/
#include <string.h>

#include "module/host_abi.h"
#include "syntax/options.h"
#include "zma/eigen_core.h"
#include "zma/zma_blas.h"
#include "zma/zma.h"
#include "zma/zma_ops.h"

static const char *name_of(int m)
{
    return zmavalid(m) ? zmaent(m)->name : "(?)";
}

/* ---- notes -------------------------------------------------------------- */

typedef struct NOTECTX {
    void *handle;   /* output manager, or null: messages only */
    void *last;     /* message object of the last note */
} NOTECTX;

/* Adds message number of set 271 to the output as an EigenNote. */
static void add_note(void *ctx, int number)
{
    NOTECTX *nc = (NOTECTX *)ctx;
    void *message = host_catalog_title(MSG_EIGEN, number);
    nc->last = message;
    if (!nc->handle)
        return;
    host_param p[6];
    memset(p, 0, sizeof p);
    p[0].tag = HOST_TAG_NAME;
    p[0].type = HOST_PTYPE_TEXTOBJ;
    p[0].v.p = host_text_object("EigenNote", 9);
    p[1].tag = HOST_TAG_TEXT;
    p[1].type = HOST_PTYPE_TEXTOBJ;
    p[1].v.p = message;
    p[2].tag = HOST_TAG_SWITCH_B;
    p[2].type = HOST_PTYPE_INT;
    p[2].v.i = 1;
    p[3].tag = HOST_TAG_NOTE_SWITCH;
    p[3].type = HOST_PTYPE_INT;
    p[3].v.i = 1;
    p[4].tag = HOST_TAG_NOTE_KIND;
    p[4].type = 1;   /* kind 1: a letter */
    p[4].v.i = 'c';
    host_object_request(nc->handle, HOST_REQ_NOTE, 0, p);
}

int zma_eig_note_step(int code, const char *opt)
{
    ZMACB *zc = zmacb();
    ZMAEIGOPT o;
    NOTECTX nc;
    zma_eig_options(opt, &o);
    nc.handle = o.nonote ? NULL : zc->proc.outmgr;
    if (dmap_debug_level("zmaeignote"))
        nc.handle = zc->proc.outmgr;
    nc.last = NULL;
    if (code >= 0)
        return 0;
    if (code < -99 && nc.handle) {
        host_param none;
        memset(&none, 0, sizeof none);
        host_object_request(nc.handle, HOST_REQ_STEP_OPEN, 0, &none);
    }
    int end = zma_eig_issue_notes(code, add_note, &nc);
    if (nc.last && !zc->proc.notestate)
        zc->proc.notestate = nc.last;
    return end;
}

/* ---- vectors ------------------------------------------------------------- */

/* Lists a vector under zmadetail, one value per field of width 12. */
static void list_vector(const char *head, const double *v, int n)
{
    host_trace("%s", head);
    for (int i = 0; i < n; i++)
        host_put_number(v[i], 12);
    host_end_line();
}

/* Back transformation of the kept vectors of zt (on the utility data set)
** one at a time through the one-column work matrix vw. Returns 1 when the
** work matrix cannot be had. */
static int back_one_at_a_time(ZMAEIGW *s, int zt, int vw, int kept)
{
    ZMACB *zc = zmacb();
    int n = s->n;
    if (zc->proc.zmacomflow || zc->proc.zmadetail)
        host_trace("zmaeig : process one eigenvector at a time.");
    if (zmaallo(vw, n, 1, 'r') != 0)
        return 1;
    double *w = zmawrit(vw);
    for (int k = 0; k < kept; k++) {
        double *v = zmavec(zt, 'c', k, 0, n - 1, w, 'c');
        if (zc->proc.zmadetail)
            list_vector("zmaeig: trid vector:", v, n);
        zma_trbak3_one(s, v);
        if (zc->proc.zmadetail)
            list_vector("zmaeig: back vector:", v, n);
        zmavec(zt, 'c', k, 0, n - 1, v, 'w');
    }
    return 0;
}

/* Inverse iteration, back transformation, tie basis, reshape and tidy for
** a request of m vectors into zt. OUT *code: the acceptance code is added.
** Returns 0, or 1 when an allocation or lock failed. */
static int vectors(ZMAEIGW *s, int zt, int vw, int m, const ZMAEIGOPT *o, int *code)
{
    ZMACB *zc = zmacb();
    int n = s->n, kept = 0;
    int mc = zma_eig_count(s, m, o);
    int where = zma_op_alloc(zt, n, mc, 'c');
    if (zmakey(zt, 'l') != 0)
        return 1;
    *code += zma_eig_vectors(s, mc, o, dmap_host->missing, zmawrit(zt), &kept);
    if (where != 'm') {
        /* let the vectors go back to disk if memory is short */
        zmakey(zt, 'u');
        zmakey(zt, 'f');
    }
    if (zmatabl(zt, 'm') == 'm') {
        if (zc->proc.zmacomflow || zc->proc.zmadetail)
            host_trace("zmaeig : process all eigenvectors.");
        zma_trbak3_all(s, kept, zmawrit(zt));
    } else if (back_one_at_a_time(s, zt, vw, kept) != 0) {
        return 1;
    }
    if (zmakey(zt, 'l') != 0)
        return 1;
    zma_eig_ties(s, kept, zmawrit(zt));
    if (mc != m)
        zmashap(zt, n, m, 'c');
    if (o->tidy)
        zma_eig_tidy(n, kept < m ? kept : m, zmawrit(zt));
    return 0;
}

/* The scratch of the blocked reduction as work matrix fw, from memory that
** is free: it only makes the reduction faster, so no other matrix goes to
** disk for it; without the room TRED3 reduces in the packed input.
** Returns 0 when fw is had, 1 when not. */
static int blocked_scratch(int fw, int n)
{
    ZMACB *zc = zmacb();
    double need = (double)ZMAEIG_BLOCKED_WORK(n);
    if (fw == ZMA_NOARG ||
        (zc->mem.limit != 0.0 && need + zc->mem.memspace + zc->proc.leave >= zc->mem.limit))
        return 1;
    zc->proc.ignoremem++;
    int rc = zmaallo(fw, n, (int)(ZMAEIG_BLOCKED_WORK(n) / n), 'r');
    zc->proc.ignoremem--;
    return rc;
}

/* ---- the routine ---------------------------------------------------------- */

int zmaeig(int vals, int vecs, int in, int m, const char *opt)
{
    ZMACB *zc = zmacb();
    ZMAEIGOPT o;
    ZMAEIGW s;
    int rc = 0, code = 0, n = 0, nc = 0, end = 0;
    int cp = ZMA_NOARG, wk = ZMA_NOARG, vw = ZMA_NOARG, fw = ZMA_NOARG;

    zma_op_begin("zmaeig : val=%i %s vec=%i %s in=%i %s nvec=%i opt=%s.", vals, name_of(vals),
                 vecs, name_of(vecs), in, name_of(in), m, opt ? opt : "");
    zma_op_input(in, "zmaeig input");
    zma_eig_options(opt, &o);

    /* set-up */
    zmakeyl('m', 3, vals, vecs, in);
    zmanuml(WORKSTRUCT, 4, &cp, &wk, &vw, &fw);
    char type = zmagord(in, &n, &nc);
    int vt = zma_op_target(vals, 1, in), zt = zma_op_target(vecs, 1, in);
    int pk = in;
    if (type != 's' && type != 'b' && type != 'd') {
        /* a tolerated error must not go on with a matrix of another shape */
        if (zc->proc.checking) {
            host_trace("%1zzmaeig: input matrix %d is not symmetric.", in);
            zmadump(in);
            zmaerr(ZMAERR_INVALID);
        }
        rc = 1;
        goto done;
    }
    if (type != 's' || o.copy) {
        if (zmacopy(cp, 's', in) != 0) {
            rc = 1;
            goto done;
        }
        pk = cp;
    }
    if (zmakey(pk, 'l') != 0) {
        rc = 1;
        goto done;
    }
    if (m < 0)
        m = n;
    if (m > n) {
        if (zc->proc.checking) {
            host_trace("%1zzmaeig: invalid number of eigenvectors: %d.", m);
            zmaerr(ZMAERR_INVALID);
        }
        m = n;
    }
    if (vals == vecs && m > 0) {
        /* vectors over the values would leave neither: values only */
        if (zc->proc.checking) {
            host_trace("%1zzmaeig: output matrices must be different.");
            zmaerr(ZMAERR_INVALID);
        }
        m = 0;
    }
    if (zmaallo(wk, n, 9, 'r') != 0 || zmaallo(vt, n, 1, 'r') != 0) {
        rc = 1;
        goto done;
    }
    if (n < 1)
        goto done;
    zma_eig_bind(&s, n, zmawrit(pk), zmawrit(vt), zmawrit(wk));
    if (zma_eig_blocked_due(n) && blocked_scratch(fw, n) == 0)
        s.full = zmawrit(fw);

    /* eigenvalues, then the vectors */
    code = zma_eig_values(&s);
    if (s.full) {
        /* the reduction is done with it: room for the vectors */
        zmakey(fw, 'r');
        s.full = 0;
    }
    if (m >= 1 && vectors(&s, zt, vw, m, &o, &code) != 0) {
        rc = 1;
        goto done;
    }
    zma_eig_unscale(&s);
    if (zma_fp_name(s.fp)) {
        host_trace("%1zzmaeig: floating-point %s in a BLAS call.", zma_fp_name(s.fp));
        zmaerr(ZMAERR_ABEND);
    }
    end = zma_eig_note_step(code, opt);

done:
    zmaclea(vt == 0 ? vals : zt == 0 && m > 0 ? vecs : 0);
    if (rc == 0) {
        zma_op_result(vals, "zmaeig eigenvalues");
        if (m > 0)
            zma_op_result(vecs, "zmaeig eigenvectors");
    }
    zma_op_end("zmaeig : rc=%d.", rc);
    if (end) {
        zmaend();
        host_end_procedure(9999, 0);
    }
    return rc;
}
