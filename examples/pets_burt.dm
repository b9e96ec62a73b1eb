/* A Burt table given as data: NVARS=3 variables (pet, home, size); the
   size categories are supplementary. */
dualmap data=pets_burt mca nvars=3;
  var cat dog fish flat house large medium small;
  supplementary large medium small;
run;
