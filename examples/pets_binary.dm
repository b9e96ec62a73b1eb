/* The indicator table: one row per household, one column per category. */
dualmap data=pets binary;
  tables pet home size;
run;
