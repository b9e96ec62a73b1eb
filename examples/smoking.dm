/* A ready frequency table: staff groups by smoking habit. The national
   average (negative weight) is a supplementary row. */
dualmap data=smoking dimens=2;
  var none light medium heavy;
  id staff;
  weight weight;
run;
